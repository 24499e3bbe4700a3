// The launcher and archiver tables: which command a file is launched with
// (or which listing makes it browsable as an archive), and how an archive
// of a given name is packed and unpacked.
//
// Provides the rows and their built-in defaults, the working copies made at
// start-up, the lookups by file name, and the built-in commands that change
// and print the tables (`launch`, `arch`, `printlaunch`, `printarch`), whose
// printed lines read back to the same tables.
#pragma once
#include <string>
#include <vector>

// launcher_entry::flags and archiver_entry::flags
enum : unsigned char {
    pattern_exact = 0x01,  // written with a leading "/": kept as typed, found only by its exact form
};

struct launcher_entry {
    std::string pattern;  // always begins with "*"
    std::string command;  // the listing command when there are formats, else the command run
    std::vector<std::string> formats;  // empty: the row launches, it does not browse
    std::vector<std::string> ignore_patterns;
    std::vector<std::string> error_patterns;
    unsigned char top_skip = 0;
    unsigned char bottom_skip = 0;
    unsigned char flags = 0;
};

struct archiver_entry {
    std::string pattern;         // always begins with "*"
    std::string pack_command;    // empty: this archiver does not pack
    std::string unpack_command;  // empty: it does not unpack
    unsigned char flags = 0;
};

// The working tables, in definition order.
extern std::vector<launcher_entry> launchers;
extern std::vector<archiver_entry> archivers;
// The number of built-in default rows of each.
extern const int default_launcher_count;
extern const int default_archiver_count;

// Fill the tables with copies of the defaults (at start-up, and when the
// customizer puts the defaults back).
void copy_launcher_defaults();
void copy_archiver_defaults();

// The index of the first row, in table order, whose pattern matches NAME
// (file-name matching, case ignored), or -1.  The packer and unpacker
// lookups skip rows without that command.
int find_launcher(const char* file_name);
int find_packer(const char* archive_name);
int find_unpacker(const char* archive_name);

// The row a definition's pattern (as `launch` and `arch` take it) names,
// or -1.
int launcher_row(const char* pattern);
int archiver_row(const char* pattern);

// The built-in rows missing from the working tables: each row's pattern
// and the line that deletes it ("launch .taz"), so that a start-up file
// read over the defaults gives the same table.
struct missing_default {
    std::string pattern;
    std::string deletion;
};
std::vector<missing_default> missing_default_launchers();
std::vector<missing_default> missing_default_archivers();

// TEXT as a stored pattern: a leading "/" removed (setting pattern_exact in
// *flags), then "*" put in front unless it begins with one.
std::string normalise_pattern(const char* text, unsigned char* flags);

// The built-in commands (argv[0] is the name typed); 0, or -1 after the
// error was written.
int define_launcher(int argc, char** argv);
int define_archiver(int argc, char** argv);
int print_launchers(int argc, char** argv);
int print_archivers(int argc, char** argv);

// An unsigned decimal skip count of `launch` or `browse` (WORD, the value
// of "-t" or "-b"): 0, or -1 after the error.
int read_skip(char** argv, const char* word, unsigned char* value);

// The line printlaunch or printarch writes for a row (with its new line).
std::string launcher_definition(const launcher_entry& row);
std::string archiver_definition(const archiver_entry& row);
