#pragma once
// libzip, loaded when an archive is first read or written instead of when the program starts:
// with it come libcrypto and libbz2, whose relocations and copied pages every start would pay for,
// though a start without a project reads no archive. Included by the archive code only, after
// <zip.h>: from here on its calls of the library's functions go through the loaded table, with the
// library's own names and arguments. Any thread may call them once LibZipLoaded() said true.

#include <zip.h>

#include <string>

namespace Zip
{

// The library's functions that the archive code calls, as loaded.
struct TLibZip {
#define TALLOWIN_LIBZIP_FUNCTIONS(X)                                                                         \
    X(zip_close)                                                                                             \
    X(zip_compression_method_supported)                                                                      \
    X(zip_discard)                                                                                           \
    X(zip_error_fini)                                                                                        \
    X(zip_error_init)                                                                                        \
    X(zip_error_set)                                                                                         \
    X(zip_error_to_data)                                                                                     \
    X(zip_fclose)                                                                                            \
    X(zip_file_add)                                                                                          \
    X(zip_file_get_external_attributes)                                                                      \
    X(zip_fopen_index)                                                                                       \
    X(zip_fread)                                                                                             \
    X(zip_get_archive_comment)                                                                               \
    X(zip_get_name)                                                                                          \
    X(zip_get_num_entries)                                                                                   \
    X(zip_open_from_source)                                                                                  \
    X(zip_register_progress_callback_with_state)                                                             \
    X(zip_set_file_compression)                                                                              \
    X(zip_source_buffer)                                                                                     \
    X(zip_source_buffer_create)                                                                              \
    X(zip_source_close)                                                                                      \
    X(zip_source_free)                                                                                       \
    X(zip_source_function)                                                                                   \
    X(zip_source_function_create)                                                                            \
    X(zip_source_keep)                                                                                       \
    X(zip_source_make_command_bitmap)                                                                        \
    X(zip_source_open)                                                                                       \
    X(zip_source_read)                                                                                       \
    X(zip_source_seek_compute_offset)                                                                        \
    X(zip_source_stat)                                                                                       \
    X(zip_stat_index)                                                                                        \
    X(zip_stat_init)
#define TALLOWIN_LIBZIP_SLOT(name) decltype(&::name) name = nullptr;
    TALLOWIN_LIBZIP_FUNCTIONS(TALLOWIN_LIBZIP_SLOT)
#undef TALLOWIN_LIBZIP_SLOT
};

// Loads the library and its functions the first time it is asked (from any thread, once). False,
// with the reason in `why` when asked for, when the library or one of its functions cannot be
// loaded; it is not tried again then.
bool LibZipLoaded(std::string* why = nullptr);
// The loaded functions. REQUIRES: LibZipLoaded() said true.
const TLibZip& LibZip();

} // namespace Zip

// The archive code's calls, through the table.
#define TALLOWIN_LIBZIP_CALL(name) ::Zip::LibZip().name
#define zip_close(...) TALLOWIN_LIBZIP_CALL(zip_close)(__VA_ARGS__)
#define zip_compression_method_supported(...)                                                                \
    TALLOWIN_LIBZIP_CALL(zip_compression_method_supported)(__VA_ARGS__)
#define zip_discard(...) TALLOWIN_LIBZIP_CALL(zip_discard)(__VA_ARGS__)
#define zip_error_fini(...) TALLOWIN_LIBZIP_CALL(zip_error_fini)(__VA_ARGS__)
#define zip_error_init(...) TALLOWIN_LIBZIP_CALL(zip_error_init)(__VA_ARGS__)
#define zip_error_set(...) TALLOWIN_LIBZIP_CALL(zip_error_set)(__VA_ARGS__)
#define zip_error_to_data(...) TALLOWIN_LIBZIP_CALL(zip_error_to_data)(__VA_ARGS__)
#define zip_fclose(...) TALLOWIN_LIBZIP_CALL(zip_fclose)(__VA_ARGS__)
#define zip_file_add(...) TALLOWIN_LIBZIP_CALL(zip_file_add)(__VA_ARGS__)
#define zip_file_get_external_attributes(...)                                                                \
    TALLOWIN_LIBZIP_CALL(zip_file_get_external_attributes)(__VA_ARGS__)
#define zip_fopen_index(...) TALLOWIN_LIBZIP_CALL(zip_fopen_index)(__VA_ARGS__)
#define zip_fread(...) TALLOWIN_LIBZIP_CALL(zip_fread)(__VA_ARGS__)
#define zip_get_archive_comment(...) TALLOWIN_LIBZIP_CALL(zip_get_archive_comment)(__VA_ARGS__)
#define zip_get_name(...) TALLOWIN_LIBZIP_CALL(zip_get_name)(__VA_ARGS__)
#define zip_get_num_entries(...) TALLOWIN_LIBZIP_CALL(zip_get_num_entries)(__VA_ARGS__)
#define zip_open_from_source(...) TALLOWIN_LIBZIP_CALL(zip_open_from_source)(__VA_ARGS__)
#define zip_register_progress_callback_with_state(...)                                                       \
    TALLOWIN_LIBZIP_CALL(zip_register_progress_callback_with_state)(__VA_ARGS__)
#define zip_set_file_compression(...) TALLOWIN_LIBZIP_CALL(zip_set_file_compression)(__VA_ARGS__)
#define zip_source_buffer(...) TALLOWIN_LIBZIP_CALL(zip_source_buffer)(__VA_ARGS__)
#define zip_source_buffer_create(...) TALLOWIN_LIBZIP_CALL(zip_source_buffer_create)(__VA_ARGS__)
#define zip_source_close(...) TALLOWIN_LIBZIP_CALL(zip_source_close)(__VA_ARGS__)
#define zip_source_free(...) TALLOWIN_LIBZIP_CALL(zip_source_free)(__VA_ARGS__)
#define zip_source_function(...) TALLOWIN_LIBZIP_CALL(zip_source_function)(__VA_ARGS__)
#define zip_source_function_create(...) TALLOWIN_LIBZIP_CALL(zip_source_function_create)(__VA_ARGS__)
#define zip_source_keep(...) TALLOWIN_LIBZIP_CALL(zip_source_keep)(__VA_ARGS__)
#define zip_source_make_command_bitmap(...) TALLOWIN_LIBZIP_CALL(zip_source_make_command_bitmap)(__VA_ARGS__)
#define zip_source_open(...) TALLOWIN_LIBZIP_CALL(zip_source_open)(__VA_ARGS__)
#define zip_source_read(...) TALLOWIN_LIBZIP_CALL(zip_source_read)(__VA_ARGS__)
#define zip_source_seek_compute_offset(...) TALLOWIN_LIBZIP_CALL(zip_source_seek_compute_offset)(__VA_ARGS__)
#define zip_source_stat(...) TALLOWIN_LIBZIP_CALL(zip_source_stat)(__VA_ARGS__)
#define zip_stat_index(...) TALLOWIN_LIBZIP_CALL(zip_stat_index)(__VA_ARGS__)
#define zip_stat_init(...) TALLOWIN_LIBZIP_CALL(zip_stat_init)(__VA_ARGS__)
