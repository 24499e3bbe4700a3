// The configuration variables: QV_ shell variables with a type, a default
// and a place where their evaluated value is kept.  Every assignment or
// unset of a shell variable calls config_changed, so a setting takes effect
// at once.
#pragma once
#include <string>

// The evaluated values, one member per row that has storage.
struct config_settings {
    int basiccustom = 0;
    int sorttype = 0;
    int displaymode = 0;
    int sorttree = 0;
    int writefs = 0;
    int progressbar = 0;
    int precopymenu = 0;
    int defcolumns = 2;
    int minfilename = 12;
    int widedigit = 0;
    int sizeunit = 0;
    std::string histfile;
    std::string dirhistfile;
    int histsize = 50;
    int dirhist = 50;
    int savehist = 50;
    int savedirhist = 50;
    int histumask = 022;
    int dirhistumask = 022;
    int dircountlimit = 50;
    int dosdrive = 0;  // bit 0: emulate raw FAT on lower-case letters; bit 1: BIOS partitions
    int second = 0;
    int autoupdate = 0;
    int tradlayout = 0;
    int sizeinfo = 0;
    int funclayout = 1005;
    int ansicolor = 0;
    std::string ansipalette;
    std::string editmode = "emacs";  // empty: no key layout
    int loopcursor = 0;
    std::string tmpdir;
    int tmpumask = 022;
    std::string rrpath;
    std::string precedepath;
    std::string ps1 = "$ ";
    std::string ps2 = "> ";
    int dumbshell = 0;
    std::string logfile;
    int logsize = 1024;
    int loglevel = 0;
    int thruargs = 0;
    int unicodebuffer = 0;
    int language = 0;
    int messagelang = 0;
    std::string messagelang_text;
};
extern config_settings config;

// Value types: the low 5 bits of a row's type.
enum : unsigned char {
    config_flag = 0,
    config_count1 = 1,  // counts; the digit is the width the customizer offers
    config_count2 = 2,
    config_count3 = 3,
    config_text = 4,
    config_path = 5,
    config_path_list = 6,
    config_sort_type = 7,
    config_display_mode = 8,
    config_write_mode = 9,
    config_columns = 10,
    config_dos_drive = 11,
    config_color_mode = 12,
    config_text13 = 13,
    config_edit_mode = 14,
    config_code_set = 16,  // 15-18: code-set names of one class
    config_message_language = 19,
    config_umask = 21,
    config_key_layout = 23,
    config_shell_only = 26,
};
// Marks above the value type.
enum : unsigned char {
    config_type_mask = 0x1F,
    config_prompt = 0x20,  // written back by the customizer even when equal to the default
    config_basic = 0x40,   // on the customizer's basic page
};

struct config_variable {
    const char* name;
    int name_length;
    unsigned char type;
    int default_number;
    const char* default_text;
    short description_message;
    int config_settings::*number;        // the storage of number rows
    std::string config_settings::*text;  // the storage of text rows

    constexpr config_variable(const char* n, unsigned char t, int d, short m, int config_settings::*s)
        : name(n), name_length(length_of(n)), type(t), default_number(d), default_text(nullptr),
          description_message(m), number(s), text(nullptr) {}
    constexpr config_variable(const char* n, unsigned char t, const char* d, short m, std::string config_settings::*s)
        : name(n), name_length(length_of(n)), type(t), default_number(0), default_text(d),
          description_message(m), number(nullptr), text(s) {}
    constexpr config_variable(const char* n, unsigned char t, short m)  // read where it is needed
        : name(n), name_length(length_of(n)), type(t), default_number(0), default_text(nullptr),
          description_message(m), number(nullptr), text(nullptr) {}

    static constexpr int length_of(const char* s) { return *s ? 1 + length_of(s + 1) : 0; }
};

constexpr int config_count = 49;
extern const config_variable config_table[config_count];

// The row of a name, or -1; `length` < 0 means the whole name.  A name
// matches the row's name, or the row's name without "QV_" (then
// *short_form is set).  Names compare without regard to case.
int config_lookup(const char* name, int length, bool* short_form = nullptr);
// The text of a row's variable: the full name's value, else the short
// name's; nullptr when neither is set.
const char* config_value_text(int row);
// Evaluates a row into its storage; a value that does not evaluate gives
// the row's default.
void config_evaluate(int row);
// Evaluates every row in table order.
void config_evaluate_all();
// Called by the variable store after every assignment or unset (name
// nullptr: everything changed): evaluates the row of that name and
// recomputes the header rows; a language setting or locale variable
// reloads the catalog.
void config_changed(const char* name, int length);

// Hooks of the parts that react to a changed setting; each is empty until
// its part sets it (the catalog sets its own when it is first loaded).
extern void (*config_reload_catalog)();       // QV_LANGUAGE, QV_MESSAGELANG, LANG, LC_ALL, LC_MESSAGES
extern void (*config_update_header_rows)();   // after every evaluation: 3 or 4 header rows
extern void (*config_set_sort_order)(int);    // QV_SORTTYPE: the current window's sort (0-15)

// A path value with a leading "~" or "~\" replaced by HOME and "~QV" by the
// program's directory; other texts unchanged.
std::string expand_tilde_path(const char* text);
// A list of directories (":" between them, a drive letter's colon kept),
// each with "\" separators and normalised.
std::string normalise_path_list(const char* text);

// Classes of the code-set names: which configuration type may take a name.
enum : unsigned {
    code_class_language = 1,     // QV_LANGUAGE
    code_class_messagelang = 2,  // QV_MESSAGELANG
};
// The code of the first code-set name of `class_mask` found in `text`, or 0.
int code_set_of(const char* text, unsigned class_mask);
