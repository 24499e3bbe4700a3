// The tree view: the user picks a directory from the tree of the current
// drive, drawn in the current window with the plain files of the directory
// under the cursor beside it.  Only the levels along the current directory
// are read at first; the others are read as the user opens them.
//
// Provides choose_by_tree (for the tree forms of the file commands and the
// unpacker), the handler of TREE_DIR and LOG_TREE, the holds on a raw FAT
// drive that a chosen path comes with, and the view's part of a screen
// redraw.
#pragma once

// Lets the user choose a directory.  Returns the chosen path, a new block
// (checked_free it), or nullptr when the user cancelled or the view could
// not run (the reason was shown).  The file manager's directory is the same
// afterwards as before, even when the view was moved to another directory
// with "l".  MODE != 0 redraws the whole screen before returning (for a
// caller that goes on asking over the file list).  DRIVE_HOLD, when given,
// receives the hold on the chosen directory's drive (0 when the raw FAT
// layer does not serve that drive), which the caller gives back with
// rawfat::release_drive_hold once it has done its work there; it is 0 when nothing
// was chosen.
char* choose_by_tree(int mode, int* drive_hold);

// TREE_DIR and LOG_TREE: changes to the directory chosen in the tree.
// 4 after the change, 2 when nothing was chosen or the change failed
// (warned).
int tree_dir(const char* argument);

// While the view runs in the current window, redraw_screen draws it in
// place of the list: sized afresh for the screen, the cursor located again,
// the tree and its title line drawn, output flushed.
void redraw_tree_view();
