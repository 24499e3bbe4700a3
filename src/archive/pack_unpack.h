// Packing and unpacking by the archiver table: the marked files (or the
// file under the cursor) packed into a new archive by its name, and an
// archive unpacked into a directory that is typed, chosen in the tree view
// and made on request.
#pragma once

// Packs into ARCHIVE_NAME ("~" already expanded): 1 success, 0 failure
// reported, -1 when no archiver packs such a name (the bell rang).  Inside
// an archive the marked members are extracted first; files of a raw FAT
// drive go to the archiver as copies, and an archive for such a drive is
// built in a temporary directory and copied into place.
int pack_files(const char* archive_name);

// Unpacks ARCHIVE_NAME (nullptr inside an archive: the marked members or
// the one under the cursor of the archive being browsed) into DESTINATION,
// asked for when null (typed, or chosen in the tree view with
// CHOOSE_BY_TREE).  "~" is expanded, a lone "X:" is that drive's current
// directory, "" the current one; a missing one is made when the user says
// so.  The unpack command runs there with the macro FLAGS.  1 success, 0
// failure reported or cancelled, -1 no archiver unpacks it (the bell rang).
int unpack_archive(const char* archive_name, const char* destination, bool choose_by_tree, int flags);
