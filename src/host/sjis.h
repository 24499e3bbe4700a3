// Character classes of the display code, Shift JIS (code page 932).
// Every width computation of the program goes through these.
#pragma once

inline bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool is_trail_byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
inline bool is_kana_byte(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
inline bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A double-byte character starts at s: a lead byte followed by a trail byte.
inline bool is_double_byte(const char* s)
{
    return is_lead_byte(static_cast<unsigned char>(s[0])) && is_trail_byte(static_cast<unsigned char>(s[1]));
}
