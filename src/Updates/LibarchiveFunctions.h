/*
 * Declares a table of function pointers with the names and types of libarchive's own functions, so
 * a call through it reads like a direct one. The types come from the library's headers by
 * decltype, which does not evaluate its operand and so needs no linking; get() supplies the
 * addresses at run time.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace vantro {

// The libarchive functions that unpack an update, from libarchive loaded on first use (see
// LazyLibrary): only an update needs them.
struct LibarchiveFunctions {
    // The leading :: names the global function, which the member of the same name would otherwise
    // hide.
    decltype(&::archive_read_new) archive_read_new = nullptr;
    // Also the deleter of unpack()'s reader, as archive_write_free is of its writer.
    decltype(&::archive_read_free) archive_read_free = nullptr;
    decltype(&::archive_read_support_filter_all) archive_read_support_filter_all = nullptr;
    decltype(&::archive_read_support_format_tar) archive_read_support_format_tar = nullptr;
    decltype(&::archive_read_support_format_gnutar) archive_read_support_format_gnutar = nullptr;
    decltype(&::archive_read_open_filename) archive_read_open_filename = nullptr;
    decltype(&::archive_read_next_header) archive_read_next_header = nullptr;
    decltype(&::archive_read_data_block) archive_read_data_block = nullptr;
    decltype(&::archive_write_disk_new) archive_write_disk_new = nullptr;
    decltype(&::archive_write_disk_set_options) archive_write_disk_set_options = nullptr;
    decltype(&::archive_write_header) archive_write_header = nullptr;
    decltype(&::archive_write_data_block) archive_write_data_block = nullptr;
    decltype(&::archive_write_finish_entry) archive_write_finish_entry = nullptr;
    decltype(&::archive_write_free) archive_write_free = nullptr;
    decltype(&::archive_entry_pathname) archive_entry_pathname = nullptr;
    // May give null for a name that cannot be converted to UTF-8; unpack() then falls back on
    // archive_entry_pathname.
    decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8 = nullptr;
    // Anything but null marks a hard link, which unpack() refuses.
    decltype(&::archive_entry_hardlink) archive_entry_hardlink = nullptr;
    decltype(&::archive_entry_filetype) archive_entry_filetype = nullptr;
    decltype(&::archive_entry_symlink_utf8) archive_entry_symlink_utf8 = nullptr;
    decltype(&::archive_entry_perm) archive_entry_perm = nullptr;
    decltype(&::archive_entry_set_perm) archive_entry_set_perm = nullptr;
    decltype(&::archive_entry_set_uid) archive_entry_set_uid = nullptr;
    decltype(&::archive_entry_set_gid) archive_entry_set_gid = nullptr;
    decltype(&::archive_entry_set_pathname) archive_entry_set_pathname = nullptr;
    decltype(&::archive_entry_size) archive_entry_size = nullptr;

    // The bound functions, or nullptr when libarchive or one of them is missing.
    static const LibarchiveFunctions* get();
};

} // namespace vantro
