// make_catalog [--cp932] VERSION SOURCE OUTPUT: compiles a numbered list of
// message texts into the binary message catalog the file manager reads.
//
// The source is UTF-8 text, one message a line:
//
//     # a comment; blank lines are ignored too
//     42 "Copy to: "
//
// a message number (0-65534), blanks, and the text in double quotes with the
// escapes \" \\ \n \r \t \e (ESC) and \xHH.  Numbers may come in any order,
// each at most once; numbers left out are empty messages.
//
// The catalog (all numbers little-endian 16-bit):
//
//     0   8        VERSION, zero-padded (at most 7 bytes, so a zero follows)
//     8   2        flags: bit 0 set when the texts need a double-byte display
//     10  2        magic number 23423
//     12  2        N, one more than the highest message number
//     14  2(N-1)   offsets of messages 1 to N-1 in the text block
//     ..  2        S, the size of the text block
//     ..  S        the texts, each ending with a zero byte
//
// Without --cp932 every text must be plain ASCII; with it the texts are
// converted to CP932 (the C library's converter) and flag bit 0 is set.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned catalog_magic = 23423;
constexpr int version_field = 8;
constexpr long highest_number = 65534;

const char* source_name = "";

[[noreturn]] void fail(int line, const char* what)
{
    if (line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", source_name, line, what);
    else
        std::fprintf(stderr, "make_catalog: %s: %s\n", source_name, what);
    std::exit(1);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The quoted text starting at line[i] (the opening quote), escapes undone.
std::string parse_text(const std::string& line, size_t i, int line_number)
{
    std::string text;
    for (++i;; ++i) {
        if (i >= line.size())
            fail(line_number, "text without its closing quote");
        char c = line[i];
        if (c == '"')
            break;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i >= line.size())
            fail(line_number, "escape at the end of the line");
        switch (line[i]) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'e': text += '\033'; break;
        case 'x': {
            int high = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
            int low = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
            if (high < 0 || low < 0)
                fail(line_number, "\\x needs two hexadecimal digits");
            if (high == 0 && low == 0)
                fail(line_number, "a text cannot hold a zero byte");
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            fail(line_number, "unknown escape");
        }
    }
    for (++i; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            fail(line_number, "text after the closing quote");
    return text;
}

// Reads the whole source: message number -> text (UTF-8).
std::map<long, std::string> read_source(FILE* in)
{
    std::map<long, std::string> messages;
    std::string line;
    int line_number = 0;
    for (;;) {
        line.clear();
        int c;
        while ((c = std::getc(in)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (c == EOF && line.empty())
            break;
        ++line_number;
        size_t i = line.find_first_not_of(" \t\r");
        if (i == std::string::npos || line[i] == '#')
            continue;
        if (line[i] < '0' || line[i] > '9')
            fail(line_number, "a line must begin with a message number");
        long number = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            number = number * 10 + (line[i] - '0');
            if (number > highest_number)
                fail(line_number, "message number too large");
        }
        size_t quote = line.find_first_not_of(" \t", i);
        if (quote == i || quote == std::string::npos || line[quote] != '"')
            fail(line_number, "the number must be followed by blanks and a quoted text");
        if (messages.count(number))
            fail(line_number, "message number given twice");
        messages[number] = parse_text(line, quote, line_number);
    }
    if (std::ferror(in))
        fail(0, std::strerror(errno));
    return messages;
}

// UTF-8 to CP932 through the C library's converter.
std::string to_cp932(iconv_t cd, const std::string& text, long number)
{
    std::string out(text.size() * 2 + 1, '\0');
    char* ip = const_cast<char*>(text.data());
    char* op = out.data();
    size_t il = text.size(), ol = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) {
        std::fprintf(stderr, "%s: message %ld: %s\n", source_name, number,
                     "not valid UTF-8, or a character CP932 cannot hold");
        std::exit(1);
    }
    out.resize(out.size() - ol);
    return out;
}

void put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(value & 0xFF);
    out.push_back(value >> 8 & 0xFF);
}

// The catalog image of the messages.
std::vector<unsigned char> build(const std::map<long, std::string>& messages, const char* version, bool cp932)
{
    std::vector<unsigned char> image(version, version + std::strlen(version));
    image.resize(version_field, 0);
    put16(image, cp932 ? 1 : 0);
    put16(image, catalog_magic);
    long count = messages.empty() ? 1 : messages.rbegin()->first + 1;
    put16(image, static_cast<unsigned>(count));

    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (cp932) {
        cd = iconv_open("CP932", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            fail(0, "the C library has no CP932 converter");
    }
    std::string block;
    std::vector<unsigned> offsets;
    for (long n = 0; n < count; ++n) {
        offsets.push_back(static_cast<unsigned>(block.size()));
        auto it = messages.find(n);
        if (it != messages.end()) {
            if (cp932) {
                block += to_cp932(cd, it->second, n);
            } else {
                for (unsigned char c : it->second)
                    if (c >= 0x80) {
                        std::fprintf(stderr, "%s: message %ld: only ASCII in a catalog for single-byte displays\n",
                                     source_name, n);
                        std::exit(1);
                    }
                block += it->second;
            }
        }
        block += '\0';
        if (block.size() > 0xFFFF)
            fail(0, "the texts exceed the 65535 bytes a catalog can hold");
    }
    if (cp932)
        iconv_close(cd);
    for (long n = 1; n < count; ++n)
        put16(image, offsets[n]);
    put16(image, static_cast<unsigned>(block.size()));
    image.insert(image.end(), block.begin(), block.end());
    return image;
}

// Writes the image beside OUTPUT and renames it into place, so a failed run
// never leaves half a catalog.
void write_output(const std::vector<unsigned char>& image, const char* output)
{
    std::string temporary = std::string(output) + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "make_catalog: %s: %s\n", temporary.c_str(), std::strerror(errno));
        std::exit(1);
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), output) != 0) {
        std::fprintf(stderr, "make_catalog: %s: %s\n", output, std::strerror(errno));
        std::remove(temporary.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool cp932 = argc > 1 && std::strcmp(argv[1], "--cp932") == 0;
    if (argc != 4 + cp932) {
        std::fprintf(stderr, "usage: make_catalog [--cp932] VERSION SOURCE OUTPUT\n");
        return 2;
    }
    const char* version = argv[1 + cp932];
    source_name = argv[2 + cp932];
    const char* output = argv[3 + cp932];
    size_t version_length = std::strlen(version);
    if (version_length == 0 || version_length >= version_field) {
        std::fprintf(stderr, "make_catalog: the version must be 1 to 7 bytes long\n");
        return 2;
    }
    FILE* in = std::fopen(source_name, "rb");
    if (!in)
        fail(0, std::strerror(errno));
    std::map<long, std::string> messages = read_source(in);
    std::fclose(in);
    write_output(build(messages, version, cp932), output);
    return 0;
}
