// Expansion of words: parameters in every form, special parameters,
// tilde, quote removal, command substitution, here-document bodies and
// path expansion, all through the fake shell.
#include "expand/fake_shell.h"

using namespace expand_test;
using strings = std::vector<std::string>;

namespace {

// One row of a table: the text typed after "echo" and the arguments it must become. An empty list
// means no argument at all, while {""} means one argument that is empty; many rows turn on that
// difference.
struct word_case {
    const char* words;  // as typed after "echo"
    strings expected;
};

struct parameter_test : fixture {
    void SetUp() override
    {
        // The override hides the base version, so the base set-up has to be called by hand.
        fixture::SetUp();
        // X has two dots, so shortest and longest removals differ. E is set but empty and U is
        // never set, which tells "-" from ":-". Names are stored in capitals, though the rows
        // mostly write them small.
        shell.variables = {{"X", "abc.tar.gz"}, {"E", ""}, {"SP", " a  b\tc "}, {"STAR", "*"}, {"HOME", "c:\\home\\me"}};
        // The first entry is $0, so three entries give a $# of 2. The blank in "a b" shows whether
        // a result was split.
        shell.positional = {"qvsh", "a b", "c"};
        shell.status = 3;
    }
};

TEST_F(parameter_test, forms)
{
    // "\\" in these literals is one backslash on the command line. A single one removes the
    // shortest matching suffix, so "abc.tar.gz" becomes "abc.tar"; a doubled one removes the
    // longest and leaves "abc". A "*" that is quoted or comes from $star matches only itself, so
    // nothing is removed there.
    const word_case cases[] = {
        // plain values, names without regard to case
        {"$x", {"abc.tar.gz"}},
        {"${x}", {"abc.tar.gz"}},
        {"$X.old", {"abc.tar.gz.old"}},
        {"${x}y", {"abc.tar.gzy"}},
        {"$u", {}},
        {"\"$u\"", {""}},
        // lengths
        {"${#x}", {"10"}},
        {"${#u}", {"0"}},
        {"${#1}", {"3"}},
        // conditional forms
        {"${u-d}", {"d"}},
        {"\"${e-d}\"", {""}},
        {"${e:-d}", {"d"}},
        {"${x:-d}", {"abc.tar.gz"}},
        {"${u+s}", {}},
        {"${e+s}", {"s"}},
        {"${e:+s}", {}},
        {"${x:+$e.x}", {".x"}},
        {"${u-a b}", {"a", "b"}},
        {"\"${u-a b}\"", {"a b"}},
        {"\"${u-\"a b\"}\"", {"a b"}},
        {"${u-'$x'}", {"$x"}},
        {"${u-~}", {"c:\\home\\me"}},
        // prefixes and suffixes ("\" removes suffixes)
        {"${x\\.*}", {"abc.tar"}},
        {"${x\\\\.*}", {"abc"}},
        {"${x#*.}", {"tar.gz"}},
        {"${x##*.}", {"gz"}},
        {"${x#ABC}", {".tar.gz"}},
        {"${x#\"*\"}", {"abc.tar.gz"}},
        {"${x#$star}", {"abc.tar.gz"}},
        {"${x\\$e}", {"abc.tar.gz"}},
        {"${x##*}", {}},
        // positional and special parameters
        {"$0", {"qvsh"}},
        {"$1", {"a", "b"}},
        {"\"$1\"", {"a b"}},
        {"$3", {}},
        {"$#", {"2"}},
        {"${#}", {"2"}},
        {"$*", {"a", "b", "c"}},
        {"\"$*\"", {"a b c"}},
        {"\"$@\"", {"a b", "c"}},
        {"\"<$@>\"", {"<a b", "c>"}},
        {"$?", {"3"}},
        {"$$", {"4242"}},
        {"$!", {}},
        {"$-", {"fh"}},
        // a "$" that starts nothing
        {"$", {"$"}},
        {"a$", {"a$"}},
        {"$/x", {"$/x"}},
        {"\"$\"", {"$"}},
        {"100$%x", {"100$%x"}},
    };
    // EXPECT lets the loop go on after a bad row, and the streamed words tell which row it was.
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;
}

// With no parameters, a quoted "$@" vanishes while a quoted "$*" still gives one empty argument.
// Text or an empty pair of quotes beside "$@" keeps its own argument.
TEST_F(parameter_test, quoted_at_without_parameters_is_no_argument)
{
    shell.positional = {"qvsh"};
    const word_case cases[] = {
        {"\"$@\"", {}},
        {"\"$@\" \"\"", {""}},
        {"x\"$@\"", {"x"}},
        {"\"$*\"", {""}},
        {"${1-none}", {"none"}},
    };
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;
}

TEST_F(parameter_test, empty_parameters_inside_quotes_stay_arguments)
{
    // Two empty parameters: quoted they remain two arguments, unquoted they disappear.
    shell.positional = {"qvsh", "", ""};
    EXPECT_EQ(arguments("\"$@\""), (strings{"", ""}));
    EXPECT_EQ(arguments("$@"), strings{});
}

TEST_F(parameter_test, without_a_parameter_list_digits_stay_as_typed)
{
    // Without a list $1 and $0 are not replaced by nothing but left alone, yet $# still counts and
    // gives 0.
    shell.has_positional = false;
    EXPECT_EQ(arguments("$1 $0 $#"), (strings{"$1", "$0", "0"}));
}

TEST_F(parameter_test, assignment_form_sets_only_variables)
{
    // Words expand from left to right: the first form sets NEW to "v", so the second finds it set
    // and does not assign "w".
    EXPECT_EQ(arguments("${new=v} ${new=w}"), (strings{"v", "v"}));
    EXPECT_EQ(shell.variables["NEW"], "v");
    // The colon is needed because E is set but empty. The variable keeps both blanks, while the
    // unquoted result is split into two arguments.
    EXPECT_EQ(arguments("${e:=\"x  y\"}"), (strings{"x", "y"}));
    EXPECT_EQ(shell.variables["E"], "x  y");

    // A digit names a positional parameter, which cannot be assigned this way; the report quotes
    // the whole form.
    EXPECT_EQ(arguments("${5=v}"), strings{"<failed>"});
    EXPECT_EQ(expansion_error, expansion_bad_substitution);
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // reported.
    ASSERT_FALSE(shell.reports.empty());
    EXPECT_EQ(shell.reports.back(), "5:${5=v}");

    shell.readonly = {"RO"};
    EXPECT_EQ(arguments("${ro=v}"), strings{"<failed>"});
    EXPECT_EQ(shell.reports.back(), "11:RO");
}

TEST_F(parameter_test, question_form_writes_its_message_and_exits)
{
    EXPECT_EQ(arguments("${x?never}"), strings{"abc.tar.gz"});
    // X has a value, so the message word is not used and the shell does not exit.
    EXPECT_EQ(shell.fatal_exits, 0);

    // With no word after "?" a default message is written, headed by the name as typed.
    EXPECT_EQ(arguments("${u?}"), strings{"<failed>"});
    EXPECT_EQ(shell.error_text, "u: parameter null or not set\n");
    EXPECT_EQ(shell.fatal_exits, 1);

    shell.error_text.clear();
    // The message word is itself expanded, so $x appears as its value. The exit counter is not
    // reset between the two failures and therefore reaches 2.
    EXPECT_EQ(arguments("${e:?gone $x}"), strings{"<failed>"});
    EXPECT_EQ(shell.error_text, "e: gone abc.tar.gz\n");
    EXPECT_EQ(shell.fatal_exits, 2);
}

TEST_F(parameter_test, malformed_forms_are_bad_substitutions)
{
    for (const char* form : {"${x!}", "${#x-1}", "${}", "${x:#a}", "${x;}", "${-x}"}) {
        // Emptied for each form, so that the size check below proves exactly one report per form.
        shell.reports.clear();
        EXPECT_EQ(arguments(form), strings{"<failed>"}) << form;
        ASSERT_EQ(shell.reports.size(), 1u) << form;
        EXPECT_EQ(shell.reports[0], std::string("5:") + form);
    }
}

TEST_F(parameter_test, nounset_fails_plain_expansions_only)
{
    shell.nounset = true;
    // The report names the parameter as typed, in small letters.
    EXPECT_EQ(arguments("$u"), strings{"<failed>"});
    EXPECT_EQ(shell.reports.back(), "14:u");
    EXPECT_EQ(arguments("${nope}"), strings{"<failed>"});
    EXPECT_EQ(shell.reports.back(), "14:nope");
    EXPECT_EQ(arguments("$3"), strings{"<failed>"});
    shell.reports.clear();
    // Forms that allow for an unset parameter still work. Four words give three arguments, because
    // ${u+s} expands to nothing.
    EXPECT_EQ(arguments("${u-d} ${u+s} ${#u} $x"), (strings{"d", "0", "abc.tar.gz"}));
    EXPECT_TRUE(shell.reports.empty());
}

// ---------------------------------------------------------------------------

TEST_F(parameter_test, tilde)
{
    // A tilde counts at the start of a word and, in "a=x:~", after "=" or ":". A quoted name, as
    // in ~'QV', or an unknown one stays as typed. In "$e~" the tilde is not first in the word,
    // even though $e expands to nothing.
    const word_case cases[] = {
        {"~", {"c:\\home\\me"}},
        {"~\\bin", {"c:\\home\\me\\bin"}},
        {"~/bin", {"c:\\home\\me/bin"}},
        {"~QV\\qv2rc", {"c:\\qv\\qv2rc"}},
        {"~qv", {"c:\\qv"}},
        {"~foo", {"~foo"}},
        {"~foo\\x", {"~foo\\x"}},
        {"a=x:~", {"a=x:c:\\home\\me"}},
        {"a=~:~qv", {"a=c:\\home\\me:c:\\qv"}},
        {"x~", {"x~"}},
        {"'~'", {"~"}},
        {"\"~\"", {"~"}},
        {"~'QV'", {"~QV"}},
        {"$e~", {"~"}},
    };
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;
}

TEST_F(parameter_test, tilde_result_is_neither_split_nor_a_pattern)
{
    // The blank would split this value and the "*" would make it a pattern if the result were
    // treated like that of a variable.
    shell.variables["HOME"] = "c:\\my home\\*";
    EXPECT_EQ(arguments("~"), strings{"c:\\my home\\*"});
    shell.variables.erase("HOME");
    EXPECT_EQ(arguments("~\\x"), strings{"~\\x"});
}

TEST_F(parameter_test, quote_removal)
{
    // "%" is the escape character and "\" is an ordinary one. "%" disappears before a character it
    // protects, such as ";" or "$", but stays before a plain letter. Inside single quotes it is
    // kept.
    const word_case cases[] = {
        {"100%", {"100%"}},
        {"a%;b", {"a;b"}},
        {"'a%;b'", {"a%;b"}},
        {"\"a%\"b\"", {"a\"b"}},
        {"\"a%b\"", {"a%b"}},
        {"\"%%\"", {"%"}},
        {"%$x", {"$x"}},
        {"\"%$x\"", {"$x"}},
        {"'$x'", {"$x"}},
        {"%a", {"%a"}},
        {"a\"b\"'c'd", {"abcd"}},
        {"''", {""}},
        {"'' \"\"", {"", ""}},
        {"%*", {"*"}},
        {"dir /w", {"dir", "/w"}},
        {"s/a\\b/c/", {"s/a\\b/c/"}},
    };
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;

    // quote_removal drops quotes, backquotes and the escape but expands nothing, so $x survives.
    // Text inside $( ) keeps its quotes.
    const std::string typed = "a'$x'\"y\"%;`z`", command = "$(echo 'a')";
    EXPECT_EQ(quote_removal(typed.data(), static_cast<int>(typed.size())), "a$xy;z");
    EXPECT_EQ(quote_removal(command.data(), static_cast<int>(command.size())), command);
}

TEST_F(parameter_test, double_byte_characters_pass_whole)
{
    // "表" in CP932 is 95 5C: its second byte is no path separator, no
    // escape target and no end of a pattern.
    shell.variables["K"] = "\x95\x5c\x95\x5c";
    // K is four bytes but two characters, so its length is 2, and "?" takes one whole character
    // off the front, leaving the other.
    EXPECT_EQ(arguments("${#k} ${k#?} \"\x95\x5c\"%;"), (strings{"2", "\x95\x5c", "\x95\x5c;"}));
}

// ---------------------------------------------------------------------------

TEST_F(parameter_test, command_substitution)
{
    // The fake output is looked up by the exact command text. One final newline is dropped, not
    // all of them: "a\n\n\n" comes back as "a\n\n".
    shell.outputs = {{"date", "Mon\n"}, {"two", "a\n\n\n"}, {"words", "x  y\n"}, {"echo $x", "out\n"}};
    const word_case cases[] = {
        {"$(date)", {"Mon"}},
        {"`date`", {"Mon"}},
        {"x$(date)y", {"xMony"}},
        {"\"$(two)\"", {"a\n\n"}},
        {"$(words)", {"x", "y"}},
        {"\"$(words)\"", {"x  y"}},
        {"`echo %$x`", {"out"}},
        {"$(echo $x)", {"out"}},
    };
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;
    // Each row runs its command once, in order. Within backquotes "%$x" reaches the command as
    // "$x", so the last two entries are alike.
    EXPECT_EQ(shell.ran, (strings{"date", "date", "date", "two", "words", "words", "echo $x", "echo $x"}));

    EXPECT_EQ(arguments("$(no such)"), strings{"<failed>"});
    EXPECT_EQ(shell.reports.back(), "syntax:no such");
}

TEST_F(parameter_test, substitutions_are_left_as_typed_when_asked)
{
    std::string out;
    // Only $x is expanded; all three substitution forms, arithmetic included, are copied through
    // unchanged.
    ASSERT_EQ(expand_text("a$(date)`x`$((1+1))$x", expand_no_commands, out), 0);
    EXPECT_EQ(out, "a$(date)`x`$((1+1))abc.tar.gz");
    EXPECT_TRUE(shell.ran.empty());
}

TEST_F(parameter_test, heredoc_body_keeps_quote_characters)
{
    shell.outputs = {{"date", "Mon\n"}};
    std::string out;
    // Quotes do not protect anything here, so '$x' is expanded between its quotes. "%" still
    // escapes "$" and "%", but stays before a quote. "$@" is joined with blanks and "~" is plain
    // text.
    ASSERT_EQ(expand_heredoc_body("printf(\"%s\", '$x');\n%$y %% %\"q%\" `date`\n$@ ~\n", out), 0);
    EXPECT_EQ(out, "printf(\"%s\", 'abc.tar.gz');\n$y % %\"q%\" Mon\na b c ~\n");
}

TEST_F(parameter_test, expand_path)
{
    shell.outputs = {{"date", "Mon\n"}};
    std::string out;
    ASSERT_EQ(expand_path(" \t~\\dir\\$x", out), 0);
    EXPECT_EQ(out, "c:\\home\\me\\dir\\abc.tar.gz");
    // Quotes are removed and the blank inside them stays in the path, but the command is neither
    // run nor replaced.
    ASSERT_EQ(expand_path("\"c:\\my dir\"\\$(date)", out), 0);
    EXPECT_EQ(out, "c:\\my dir\\$(date)");
    EXPECT_TRUE(shell.ran.empty());

    // The result has 25 characters, so 26 bytes are just enough with the closing zero; one byte
    // less must fail with ERANGE.
    char buffer[26];
    ASSERT_EQ(expand_path("~\\dir\\$x", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "c:\\home\\me\\dir\\abc.tar.gz");
    errno = 0;
    EXPECT_EQ(expand_path("~\\dir\\$x", buffer, sizeof buffer - 1), -1);
    EXPECT_EQ(errno, ERANGE);
}

// ---------------------------------------------------------------------------
// Field splitting.

TEST_F(parameter_test, splitting_on_default_separators)
{
    // The outer blanks of SP separate it from its neighbours, so "x${sp}y" gives five arguments.
    // Unquoted empty values vanish unless quotes stand beside them.
    const word_case cases[] = {
        {"$sp", {"a", "b", "c"}},
        {"\"$sp\"", {" a  b\tc "}},
        {"x${sp}y", {"x", "a", "b", "c", "y"}},
        {"$e", {}},
        {"$e$e", {}},
        {"\"$e\"", {""}},
        {"$e\"\"", {""}},
        {"'a b'$sp", {"a b", "a", "b", "c"}},
    };
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;
}

TEST_F(parameter_test, splitting_on_a_set_ifs)
{
    // Typed text is split at ":" as well, and empty pieces are dropped, so "x::y:" gives two
    // fields. Blanks inside a value no longer separate.
    shell.variables["IFS"] = ":";
    shell.variables["P"] = "x::y:";
    const word_case cases[] = {
        {"a:b", {"a", "b"}},
        {"$p", {"x", "y"}},
        {"\"$p\"", {"x::y:"}},
        {"a':'b \"a:b\"", {"a:b", "a:b"}},
        {"a%:b", {"a%", "b"}},
        {"$sp", {" a  b\tc "}},
        {":", {}},
    };
    for (const word_case& c : cases)
        EXPECT_EQ(arguments(c.words), c.expected) << c.words;

    // An empty IFS stops the splitting of values, but the blank typed between the two words still
    // separates them.
    shell.variables["IFS"] = "";
    EXPECT_EQ(arguments("$sp $p"), (strings{" a  b\tc ", "x::y:"}));

    // A separator byte that is the second byte of a double-byte character
    // separates nothing.
    shell.variables["IFS"] = "\\";
    // Of the two 5C bytes, the first belongs to the character begun by 95 and the second is a real
    // separator.
    shell.variables["K"] = "\x95\x5c\\x";
    EXPECT_EQ(arguments("$k"), (strings{"\x95\x5c", "x"}));
}

TEST(split_fields, given_separators)
{
    std::vector<expanded_field> fields(2);
    fields[0].text = "a,b, c";
    // One flag for each byte of the text; the length must be given because the string holds zero
    // bytes. Only the blank is marked as quoted, and its flag has to move with it into the third
    // piece.
    fields[0].quoted = std::string("\0\0\0\0\1\0", 6);
    fields[1].kept = true;
    split_fields(fields, ",");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].text, "a");
    EXPECT_EQ(fields[1].text, "b");
    EXPECT_EQ(fields[2].text, " c");
    EXPECT_EQ(fields[2].quoted, std::string("\1\0", 2));
    EXPECT_EQ(fields[3].text, "");  // quoted empty: stays
}

}  // namespace
