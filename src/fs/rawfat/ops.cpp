// Provides: the operations on names of raw FAT volumes (directory streams,
// fat_chdir, fat_getcwd, fat_stat, fat_access, fat_chmod, fat_utimes,
// fat_unlink, fat_rename, fat_mkdir, fat_rmdir, fat_short_path,
// fat_long_path, fat_statfs).
//
// Each operation mounts its own volume record and releases it before it
// returns, which writes out what it changed.  A change of directory keeps a
// hold on its drive, so that the FAT and the cached sectors of the drive the
// user works on survive between operations; changing to another raw drive
// gives the hold back, and the program's exit releases it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/paths.h"
#include "fs/rawfat/dir.h"
#include "fs/rawfat/rawfat.h"
#include "host/sjis.h"

namespace rawfat {

namespace {

int cwd_hold[26] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Releases the record (when there is one) and fails with the error.
int fail(int record, int error)
{
    if (record >= 0)
        fat_release_drive(record);
    errno = error ? error : EIO;
    return -1;
}

// Releases the record; its failure (a write that did not reach the disk) is the result.
int finish(int record)
{
    if (fat_release_drive(record) < 0) {
        errno = fat_error ? fat_error : EIO;
        return -1;
    }
    return 0;
}

uint32_t load32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
unsigned load16(const unsigned char* p) { return p[0] | p[1] << 8; }

// Whether a name ends in "." and exactly COM, EXE or BAT.
bool program_name(const char* name)
{
    size_t n = std::strlen(name);
    if (n < 4 || name[n - 4] != '.')
        return false;
    char ext[4];
    for (int i = 0; i < 3; ++i)
        ext[i] = static_cast<char>(name[n - 3 + i] & ~0x20);
    ext[3] = 0;
    return !std::strcmp(ext, "COM") || !std::strcmp(ext, "EXE") || !std::strcmp(ext, "BAT");
}

// Opens a directory stream on a path (the walk with or without 8.3 names).
fat_dir_stream* open_stream(const char* path, bool match_short, char* real, size_t real_size, int* letter_out)
{
    char resolved[max_resolved + 2];
    int letter = resolve_path(path, false, resolved);
    if (letter < 0)
        return nullptr;
    int record = fat_mount(letter);
    if (record < 0)
        return nullptr;
    uint32_t start;
    if (real && real_size)
        real[0] = 0;
    if (walk_directory(record, resolved, match_short, &start, real, real_size) < 0) {
        int error = fat_error;
        fat_release_drive(record);
        fat_error = error;
        return nullptr;
    }
    auto* s = new fat_dir_stream;
    stream_start(*s, record, start);
    s->dir_path = volume_table[record].cache ? volume_table[record].cache->path : "";
    if (resolved[1] == 0)
        s->dir_path.clear();
    if (letter_out)
        *letter_out = letter;
    return s;
}

// The entry of a looked-up path in the status record.
void fill_status(const lookup_result& at, fs::file_status* st)
{
    const volume_record& r = volume_table[at.record];
    const unsigned char* e = r.cache->entry;
    *st = fs::file_status{};
    st->dev = static_cast<uint64_t>((at.letter | 0x20) - 'a' + 1);
    st->ino = entry_cluster(r, e);
    st->mode = attributes_to_mode(e[11]);
    const char* name = at.last;
    if (!(e[11] & 0x10) && program_name(name))
        st->mode |= 0111;
    st->nlink = 1;
    st->uid = static_cast<unsigned>(-1);
    st->gid = static_cast<unsigned>(-1);
    st->size = e[11] & 0x10 ? 0 : load32(e + 28);
    int64_t t = load16(e + 24) ? stamp_to_time(load16(e + 24), load16(e + 22)) : 0;
    st->atime = st->mtime = st->ctime = t;
}

// Deletes the record's cached entry and frees the chain it had, once the
// chain is checked: the entry and the FAT go to the disk together when the
// operation ends.
int release_entry(int record, uint32_t first)
{
    if (check_chain(record, first) < 0 || delete_entry(record) < 0 || free_chain(record, first) < 0)
        return -1;
    return flush_fat(record);
}

// Rewrites the ".." entry of a directory moved to another parent.
int reparent(int record, uint32_t dir_cluster, uint32_t parent)
{
    volume_record& r = volume_table[record];
    if (dir_cluster == 0)
        return 0;
    uint32_t sector = cluster_sector(record, dir_cluster);
    if (sector == 0)
        return -1;
    std::vector<unsigned char> buf(r.bytes_per_sector);
    if (read_sectors(record, sector, buf.data(), 1) < 0)
        return -1;
    unsigned char* e = buf.data() + 32;
    if (std::memcmp(e, "..         ", 11) != 0)
        return 0;  // not a directory made the usual way: leave it
    set_entry_cluster(r, e, parent);
    return write_dir_slot(record, dir_cluster, 32, e);
}

// Whether directory `inner` lies inside (or is) directory `outer`, going up by "..".
int inside(int record, uint32_t inner, uint32_t outer)
{
    const volume_record& r = volume_table[record];
    std::vector<unsigned char> buf(r.bytes_per_sector);
    for (uint32_t steps = 0; inner != 0 && steps <= r.cluster_count; ++steps) {
        if (inner == outer)
            return 1;
        uint32_t sector = cluster_sector(record, inner);
        if (sector == 0 || read_sectors(record, sector, buf.data(), 1) < 0)
            return -1;
        if (std::memcmp(buf.data() + 32, "..         ", 11) != 0)
            return 0;
        inner = entry_cluster(r, buf.data() + 32);
    }
    return inner == outer ? 1 : 0;
}

}  // namespace

// Releases the holds taken by changes of directory (program exit).
void release_cwd_holds()
{
    for (int& h : cwd_hold)
        if (h >= 0) {
            fat_release_drive(h);
            h = -1;
        }
}

// Opens a directory for reading.
fat_dir_stream* fat_opendir(const char* path)
{
    fat_dir_stream* s = open_stream(path, false, nullptr, 0, nullptr);
    if (!s)
        errno = fat_error ? fat_error : ENOENT;
    return s;
}

// The next entry of a directory; nullptr with errno 0 at its end.
fat_dirent* fat_readdir(fat_dir_stream* stream)
{
    if (!stream || stream->marker != 0xFFFF) {
        errno = EBADF;
        return nullptr;
    }
    // An entry with a blank 8.3 name names nothing (and would stand for the
    // directory itself); the volume label is the volume's, not a file.
    fat_dirent* d;
    do
        d = read_dir_entry(*stream);
    while (d && (d->entry[0] == ' ' || (d->entry[11] & 0x18) == 0x08));
    if (!d)
        errno = fat_error;
    return d;
}

// Starts a directory over.
void fat_rewinddir(fat_dir_stream* stream)
{
    if (stream && stream->marker == 0xFFFF)
        stream_start(*stream, stream->record, stream->start);
}

// Closes a directory stream and releases its record.
int fat_closedir(fat_dir_stream* stream)
{
    if (!stream || stream->marker != 0xFFFF) {
        errno = EBADF;
        return -1;
    }
    int record = stream->record;
    stream->marker = 0;
    delete stream;
    return finish(record);
}

// Makes a directory the drive's current one.
int fat_chdir(const char* path)
{
    char resolved[max_resolved + 2];
    int letter = resolve_path(path, false, resolved);
    if (letter < 0) {
        errno = fat_error;
        return -1;
    }
    bool long_names = letter >= 'a' && letter <= 'z';
    int d = (letter | 0x20) - 'a';
    char real[260];
    int got;
    fat_dir_stream* s = open_stream(path, long_names, real, sizeof real, &got);
    bool absolute = path[0] && path[1] == ':' ? path[2] == '\\' || path[2] == '/' : path[0] == '\\' || path[0] == '/';
    if (!s && !absolute && !drive_cwd_table[d].empty() && fat_error == ENOENT) {
        std::string kept = drive_cwd_table[d];
        drive_cwd_table[d].clear();
        s = open_stream(path, long_names, real, sizeof real, &got);
        drive_cwd_table[d] = kept;
    }
    if (!s) {
        errno = fat_error ? fat_error : ENOENT;
        return -1;
    }
    int record = s->record;
    delete s;
    drive_cwd_table[d] = real[0] == '\\' ? real + 1 : real;
    fat_current_drive = letter;
    // Keep the drive in use; give back the hold of the raw drive left.
    if (cwd_hold[d] < 0)
        cwd_hold[d] = record;
    else
        fat_release_drive(record);
    for (int k = 0; k < 26; ++k)
        if (k != d && cwd_hold[k] >= 0) {
            fat_release_drive(cwd_hold[k]);
            cwd_hold[k] = -1;
        }
    return 0;
}

// The current directory of the drive changed to last, "x:\dir".
char* fat_getcwd(char* buffer, size_t size)
{
    int letter = fat_current_drive;
    if (!letter) {
        errno = ENODEV;
        return nullptr;
    }
    const std::string& text = drive_cwd_table[(letter | 0x20) - 'a'];
    size_t need = text.size() + 4;
    if (!buffer) {
        if (size == 0)
            size = need;
        if (size < need) {
            errno = ERANGE;
            return nullptr;
        }
        buffer = static_cast<char*>(std::malloc(size));
        if (!buffer) {
            errno = ENOMEM;
            return nullptr;
        }
    } else if (size < need) {
        errno = ERANGE;
        return nullptr;
    }
    buffer[0] = static_cast<char>(letter);
    buffer[1] = ':';
    buffer[2] = '\\';
    std::memcpy(buffer + 3, text.c_str(), text.size() + 1);
    return buffer;
}

// The status of an entry.
int fat_stat(const char* path, fs::file_status* status)
{
    lookup_result at;
    if (lookup_path(path, at) < 0)
        return fail(at.record, fat_error);
    fill_status(at, status);
    return finish(at.record);
}

int fat_lstat(const char* path, fs::file_status* status) { return fat_stat(path, status); }

// Tests existence and the permissions of `how` (4 read, 2 write, 1 execute).
int fat_access(const char* path, int how)
{
    fs::file_status st;
    char resolved[max_resolved + 2];
    if (resolve_path(path, true, resolved) >= 0 && !std::strcmp(resolved, "\\.")) {
        st.mode = fs::mode_dir | 0700;
    } else if (fat_stat(path, &st) < 0) {
        return -1;
    }
    if (((how & 4) && !(st.mode & 0400)) || ((how & 2) && !(st.mode & 0200)) || ((how & 1) && !(st.mode & 0100))) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// Sets the attributes from a mode (the directory and label bits stay).
int fat_chmod(const char* path, unsigned mode)
{
    lookup_result at;
    if (lookup_path(path, at) < 0)
        return fail(at.record, fat_error);
    if (!at.last[0])
        return fail(at.record, EACCES);
    lookup_cache& c = *volume_table[at.record].cache;
    unsigned char kept = c.entry[11] & 0x18;
    c.entry[11] = static_cast<unsigned char>((mode_to_attributes(mode) & ~0x18u) | kept);
    if (kept & 0x10)
        c.entry[11] &= ~0x20;
    if (write_entry(at.record) < 0)
        return fail(at.record, fat_error);
    return finish(at.record);
}

// Sets the last-write stamp (-1: now).
int fat_utimes(const char* path, int64_t modification_time)
{
    lookup_result at;
    if (lookup_path(path, at) < 0)
        return fail(at.record, fat_error);
    if (!at.last[0])
        return fail(at.record, EACCES);
    lookup_cache& c = *volume_table[at.record].cache;
    stamp_entry(c.entry + 22, modification_time);
    if (write_entry(at.record) < 0)
        return fail(at.record, fat_error);
    return finish(at.record);
}

// Deletes a file: its entries, then its clusters.
int fat_unlink(const char* path)
{
    lookup_result at;
    if (lookup_path(path, at) < 0)
        return fail(at.record, fat_error);
    const volume_record& r = volume_table[at.record];
    lookup_cache& c = *r.cache;
    if (!at.last[0] || (c.entry[11] & 0x10) || (c.entry[11] & 0x18) == 0x08)
        return fail(at.record, EACCES);
    uint32_t first = entry_cluster(r, c.entry);
    if (release_entry(at.record, first) < 0)
        return fail(at.record, fat_error);
    return finish(at.record);
}

// Renames (or moves within the drive); an existing file `to` is replaced.
int fat_rename(const char* from, const char* to)
{
    char rf[max_resolved + 2], rt[max_resolved + 2];
    int lf = resolve_path(from, true, rf);
    int lt = lf < 0 ? -1 : resolve_path(to, true, rt);
    if (lf < 0 || lt < 0)
        return fail(-1, fat_error);
    if ((lf | 0x20) != (lt | 0x20))
        return fail(-1, EXDEV);
    if (names_match(rf, std::strlen(rf), rt, true))
        return fail(-1, EINVAL);  // onto itself, or into itself
    lookup_result src;
    if (lookup_path(from, src) < 0)
        return fail(src.record, fat_error);
    if (!src.last[0] || !std::strcmp(src.last, ".") || !std::strcmp(src.last, ".."))
        return fail(src.record, EACCES);
    const volume_record& r = volume_table[src.record];
    lookup_cache source = *r.cache;
    bool is_dir = source.entry[11] & 0x10;
    lookup_result dst;
    if (lookup_path(to, dst) < 0) {
        if (!(fat_error == ENOENT && dst.parent_found)) {
            int error = fat_error;
            fat_release_drive(dst.record);
            return fail(src.record, error);
        }
    } else {
        lookup_cache& t = *volume_table[dst.record].cache;
        if (!dst.last[0] || (t.entry[11] & 0x10) || (t.entry[11] & 0x18) == 0x08 ||
            (t.entry_cluster == source.entry_cluster && t.entry_offset == source.entry_offset)) {
            fat_release_drive(dst.record);
            return fail(src.record, EACCES);
        }
    }
    int d = dst.record;
    auto bail = [&](int error) {
        fat_release_drive(d);
        return fail(src.record, error);
    };
    uint32_t moved = entry_cluster(r, source.entry);
    if (is_dir && moved) {
        int in = inside(d, dst.parent_start, moved);
        if (in != 0)
            return bail(in < 0 ? fat_error : EINVAL);
    }
    uint32_t replaced = 0;
    if (!dst.found) {
        if (create_entry(dst, 0666) < 0)
            return bail(fat_error);
    } else {
        replaced = entry_cluster(r, volume_table[d].cache->entry);
        if (check_chain(d, replaced) < 0)
            return bail(fat_error);
    }
    lookup_cache& t = *volume_table[d].cache;
    std::memcpy(t.entry + 11, source.entry + 11, 21);
    if (write_entry(d) < 0)
        return bail(fat_error);
    // The old name goes: its entry, then its long-name entries.
    lookup_cache& sc = *volume_table[src.record].cache;
    sc = source;
    if (delete_entry(src.record) < 0)
        return bail(fat_error);
    if (is_dir && moved && src.parent_start != dst.parent_start && reparent(d, moved, dst.parent_start) < 0)
        return bail(fat_error);
    if (replaced && free_chain(d, replaced) < 0)
        return bail(fat_error);
    if (flush_fat(d) < 0)
        return bail(fat_error);
    int result = finish(d);
    int result2 = finish(src.record);
    return result < 0 || result2 < 0 ? -1 : 0;
}

// Makes a directory with its "." and ".." entries.
int fat_mkdir(const char* path, unsigned mode)
{
    lookup_result at;
    if (lookup_path(path, at) == 0)
        return fail(at.record, EEXIST);
    if (!(fat_error == ENOENT && at.parent_found))
        return fail(at.record, fat_error);
    if (create_entry(at, mode & 0777) < 0)
        return fail(at.record, fat_error);
    volume_record& r = volume_table[at.record];
    lookup_cache& c = *r.cache;
    int64_t cluster = allocate_cluster(at.record, 0, true);
    auto undo = [&](int error) {
        if (cluster > 0)
            free_chain(at.record, static_cast<uint32_t>(cluster));
        delete_entry(at.record);
        flush_fat(at.record);
        return fail(at.record, error);
    };
    if (cluster < 0)
        return undo(fat_error);
    c.entry[11] = static_cast<unsigned char>((c.entry[11] | 0x10) & ~0x20);
    set_entry_cluster(r, c.entry, static_cast<uint32_t>(cluster));
    // "." and ".." stamped like the entry, with the directory attribute.
    std::vector<unsigned char> first(r.bytes_per_sector, 0);
    unsigned char* dot = first.data();
    unsigned char* dotdot = first.data() + 32;
    std::memcpy(dot, c.entry, 32);
    std::memcpy(dot, ".          ", 11);
    dot[11] = 0x10;
    std::memcpy(dotdot, dot, 32);
    std::memcpy(dotdot, "..         ", 11);
    set_entry_cluster(r, dotdot, at.parent_start);
    // The new directory's own entries are on the disk before the FAT and
    // the entry that name it, which go out together when the operation ends.
    if (write_direct(at.record, cluster_sector(at.record, static_cast<uint32_t>(cluster)), first.data(), 1) < 0 ||
        flush_fat(at.record) < 0 || write_entry(at.record) < 0)
        return undo(fat_error);
    return finish(at.record);
}

// Removes an empty directory.
int fat_rmdir(const char* path)
{
    lookup_result at;
    if (lookup_path(path, at) < 0)
        return fail(at.record, fat_error);
    volume_record& r = volume_table[at.record];
    lookup_cache kept = *r.cache;
    if (!at.last[0] || !(kept.entry[11] & 0x10) || !std::strcmp(at.last, ".") || !std::strcmp(at.last, ".."))
        return fail(at.record, !(kept.entry[11] & 0x10) && at.last[0] ? ENOENT : EACCES);
    // Not the drive's current directory, nor one of its parents.
    const std::string& cwd = drive_cwd_table[(at.letter | 0x20) - 'a'];
    if (!cwd.empty() && names_match(at.resolved + 1, std::strlen(at.resolved + 1), cwd.c_str(), true))
        return fail(at.record, EACCES);
    uint32_t first = entry_cluster(r, kept.entry);
    fat_dir_stream s;
    stream_start(s, at.record, first);
    s.dir_path = kept.path;
    while (fat_dirent* d = read_dir_entry(s))
        if (std::strcmp(d->name, ".") && std::strcmp(d->name, ".."))
            return fail(at.record, EACCES);
    if (fat_error)
        return fail(at.record, fat_error);
    *r.cache = kept;
    if (release_entry(at.record, first) < 0)
        return fail(at.record, fat_error);
    return finish(at.record);
}

// The path with each component as stored, 8.3 or long.
static char* stored_path(const char* path, char* buffer, size_t size, bool long_form)
{
    char resolved[max_resolved + 2];
    int letter = resolve_path(path, true, resolved);
    if (letter < 0) {
        errno = fat_error;
        return nullptr;
    }
    std::string dir(resolved), last;
    size_t cut = 0;
    for (size_t i = 0; i < dir.size(); i += is_double_byte(dir.c_str() + i) ? 2 : 1)
        if (dir[i] == '\\')
            cut = i;
    last = dir.substr(cut + 1);
    dir.resize(cut);
    char real[260] = {};
    std::string parent_path = std::string(1, static_cast<char>(letter)) + ":" + (dir.empty() ? "\\" : dir);
    int got;
    fat_dir_stream* s = open_stream(parent_path.c_str(), long_form, real, sizeof real, &got);
    if (!s) {
        errno = fat_error;
        return nullptr;
    }
    std::string out = std::string(1, static_cast<char>(letter)) + ":" + real;
    if (!last.empty()) {
        if (last == "." || last == "..") {
            out += "\\" + last;
        } else {
            int found = find_dir_entry(*s, last.c_str(), last.size(), long_form);
            if (found < 0) {
                int error = fat_error;
                fat_closedir(s);
                errno = error;
                return nullptr;
            }
            const char* name = current_dirent.name;
            if (!long_form && current_dirent.short_name[0])
                name = current_dirent.short_name;
            out += "\\";
            out += name;
        }
    } else if (out.size() == 2) {
        out += "\\";
    }
    fat_closedir(s);
    if (out.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}

char* fat_short_path(const char* path, char* buffer, size_t size) { return stored_path(path, buffer, size, false); }
char* fat_long_path(const char* path, char* buffer, size_t size) { return stored_path(path, buffer, size, true); }

// Cluster size, clusters and free clusters of a drive.
int fat_statfs(int letter, fat_statfs_result* result)
{
    int record = fat_mount(letter);
    if (record < 0)
        return fail(-1, fat_error);
    if (count_free_clusters(record) < 0)
        return fail(record, fat_error);
    const volume_record& r = volume_table[record];
    result->cluster_bytes = cluster_bytes(r);
    result->total_clusters = r.cluster_count;
    result->free_clusters = r.free_clusters;
    result->flags = r.flags & rec_fat32 ? 1 : 0;
    return finish(record);
}

}  // namespace rawfat
