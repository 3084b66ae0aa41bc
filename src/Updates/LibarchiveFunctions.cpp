/*
 * Builds the table through which SoftwareUpdateArchive::unpack() calls libarchive. get() passes
 * lazyFunctionTable the library's file name and a function that binds the members one by one. A
 * member added to the struct needs its line here too, or it keeps its nullptr default.
 */
#include "Updates/LibarchiveFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibarchiveFunctions* LibarchiveFunctions::get()
{
    return lazyFunctionTable<LibarchiveFunctions>(
        VANTRO_LIBARCHIVE_FILE, [](LazyLibrary& lib, LibarchiveFunctions& functions) {
            // The reading side: unpack() registers filters and formats before it opens the file,
            // then reads a header and that entry's data blocks in turn.
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_new);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_free);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_support_filter_all);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_support_format_tar);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_support_format_gnutar);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_open_filename);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_next_header);
            VANTRO_BIND_FUNCTION(lib, functions, archive_read_data_block);
            // The writing side, which creates the files on disk: a header starts an entry, its
            // blocks follow, and archive_write_finish_entry ends it.
            VANTRO_BIND_FUNCTION(lib, functions, archive_write_disk_new);
            VANTRO_BIND_FUNCTION(lib, functions, archive_write_disk_set_options);
            VANTRO_BIND_FUNCTION(lib, functions, archive_write_header);
            VANTRO_BIND_FUNCTION(lib, functions, archive_write_data_block);
            VANTRO_BIND_FUNCTION(lib, functions, archive_write_finish_entry);
            VANTRO_BIND_FUNCTION(lib, functions, archive_write_free);
            // What unpack() asks of an entry to check it before any of it is written.
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_pathname);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_pathname_utf8);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_hardlink);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_filetype);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_symlink_utf8);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_perm);
            // The setters change the entry in memory, between its check and its write.
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_set_perm);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_set_uid);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_set_gid);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_set_pathname);
            VANTRO_BIND_FUNCTION(lib, functions, archive_entry_size);
        });
}

} // namespace vantro
