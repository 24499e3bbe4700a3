// The archive listing parser: the lines an archiver prints for its contents
// turned into file entries.
//
// A launcher carries listing formats in a small field language ("%a %u/%g
// %s %y-%m-%d %t %*f"); every attempt to read a line by a format is scored
// (0 is a perfect fit, 256 no fit), the formats that fit are moved to the
// front for the next lines, and built-in formats and formats with their
// first directives left out are tried when none of the launcher's fit.
// read_listing adds the directories a member's path only implies.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "browser/dir_list.h"
#include "shell/expand/expand.h"

struct launcher_entry;

// TEXT with its backslash escapes replaced: "\" and one to three octal
// digits is that byte; "\a" "\b" "\e" "\f" "\n" "\r" "\t" "\v" the control
// characters; "\" and any other character that character.  With CARETS,
// "^" and a character from "?" to "_" is the control character too ("^@" 0,
// "^A" 1, "^?" 127).
std::string process_escapes(const char* text, bool carets = false);

// One attempt to read the joined lines TEXT (joined with new lines) under
// FORMAT (escapes already processed), the first SKIP_ITEMS field
// directives left out.  ENTRY is made fresh and filled.  The score 0-255,
// 256 for no match, or -1 for a format with an unknown letter.
int match_format(const char* text, const char* format, int skip_items, file_entry& entry);

// The number of listing lines a format reads (its new lines plus one).
int format_line_count(const std::string& format);

// Gives the next line of the listing without its line end; false at the end.
using listing_reader = std::function<bool(std::string& line)>;

// An ignore or error pattern of a launcher: a shell pattern ("%" makes the
// next character literal) for a line compared without its leading blanks
// unless the pattern begins with one, without its trailing blanks unless it
// is empty or ends with one.
struct listing_pattern {
    explicit listing_pattern(const std::string& written);
    compiled_pattern compiled;
    bool leading_blank = false;
    bool trailing_blank = false;
};

// listing_next looks for the interrupt key before every this many entries.
constexpr int interrupt_check_interval = 32;

struct listing_state {
    struct candidate {
        std::string format;  // escapes processed
        int lines = 1;
    };
    std::vector<candidate> candidates;
    std::string first_format;  // the launcher's first format, escapes processed
    bool have_formats = false;
    std::vector<listing_pattern> ignore_patterns;
    std::vector<listing_pattern> error_patterns;
    std::deque<std::string> lines;  // read ahead
    bool input_ended = false;
    int since_interrupt_check = interrupt_check_interval - 1;  // the first entry looks at once
};

void listing_begin(listing_state& state, const launcher_entry& launcher);
void listing_end(listing_state& state);

// Reads the next entry: 1 + the chosen format's score when ENTRY was
// parsed, 0 when lines were consumed without an entry, -1 at the end of the
// input, -2 when the user pressed the interrupt key (looked for before the
// first entry and every interrupt_check_interval entries; not reported), -3 at an error line or when there
// are no formats.  *LINE_COUNTER grows by the lines consumed.
int listing_next(listing_state& state, const listing_reader& read_line, file_entry& entry, int* line_counter);

// A whole listing: ENTRIES gets ".." first, then the members and the
// directories their paths imply, each entry's `ent` its index.  LISTED
// gets, for each entry, the name as the archiver printed it (the form to
// give it back by; empty for ".." and implied directories).  0, or the
// error of listing_next (-2, -3).
int read_listing(const launcher_entry& launcher, const listing_reader& read_line,
                 std::vector<file_entry>& entries, std::vector<std::string>* listed = nullptr);
