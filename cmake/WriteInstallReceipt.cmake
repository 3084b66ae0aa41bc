# Writes the installation receipt of an installation and the list of every file installed.
#
# The receipt names the installation with an identifier: a new random one when the prefix had
# no receipt ("fresh"), the one already there when it had ("upgrade"), so reinstalling or
# updating a prefix keeps the user's sign-in and settings while a new prefix starts clean. The
# application reads it from <prefix>/share/vantro.
#
# The list (share/vantro/VantroInstallManifest, one path relative to the prefix a line) lets the
# updater tell a prefix that holds nothing but Vantro from a shared one such as ~/.local, which
# it must never replace. Beside it, VantroReleaseBuild holds the build number of the release.
#
# Inputs: either VANTRO_INSTALL_ROOT (the prefix as written, DESTDIR included),
# VANTRO_DATA_DIRECTORY (share/vantro, relative to it), VANTRO_RELEASE_BUILD and
# CMAKE_INSTALL_MANIFEST_FILES (every file installed so far, as the install step keeps it); or
# VANTRO_RECEIPT_PATH alone, the receipt file to write, and nothing else.
if(VANTRO_INSTALL_ROOT)
  if(NOT VANTRO_DATA_DIRECTORY OR NOT VANTRO_RELEASE_BUILD MATCHES "^[0-9]+$")
    message(FATAL_ERROR "VANTRO_DATA_DIRECTORY and VANTRO_RELEASE_BUILD go with VANTRO_INSTALL_ROOT")
  endif()
  set(VANTRO_RECEIPT_PATH "${VANTRO_INSTALL_ROOT}/${VANTRO_DATA_DIRECTORY}/VantroInstallReceipt.json")
elseif(NOT VANTRO_RECEIPT_PATH)
  message(FATAL_ERROR "VANTRO_RECEIPT_PATH names the receipt to write")
endif()

# Written beside the target and renamed over it: a reader sees the old or the new file. A link
# or anything else at the name is replaced, never written through.
function(vantro_replace_file path contents)
  set(temporary "${path}.new")
  file(REMOVE "${temporary}")
  file(WRITE "${temporary}" "${contents}")
  file(CHMOD "${temporary}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE "${path}")
  file(RENAME "${temporary}" "${path}")
endfunction()

# The identifier of the receipt already there, when it is a regular file that holds one.
set(identifier "")
set(disposition fresh)
if(EXISTS "${VANTRO_RECEIPT_PATH}" OR IS_SYMLINK "${VANTRO_RECEIPT_PATH}")
  set(disposition upgrade)
  if(NOT IS_SYMLINK "${VANTRO_RECEIPT_PATH}" AND NOT IS_DIRECTORY "${VANTRO_RECEIPT_PATH}")
    file(READ "${VANTRO_RECEIPT_PATH}" existing LIMIT 65536)
    string(JSON kept ERROR_VARIABLE jsonError GET "${existing}" installationID)
    # The canonical form, 8-4-4-4-12 hexadecimal digits (CMake's expressions have no counts).
    set(digit "[0-9A-Fa-f]")
    string(REPEAT "${digit}" 4 four)
    set(canonical "^${four}${four}-${four}-${four}-${four}-${four}${four}${four}$")
    if(NOT jsonError AND kept MATCHES "${canonical}"
        AND NOT kept STREQUAL "00000000-0000-0000-0000-000000000000")
      string(TOLOWER "${kept}" identifier)
    endif()
  endif()
endif()

if(identifier STREQUAL "")
  # 16 random bytes from the kernel, as a version 4 UUID.
  file(READ /dev/urandom random LIMIT 16 HEX)
  string(LENGTH "${random}" length)
  if(NOT length EQUAL 32)
    message(FATAL_ERROR "no random bytes for the installation receipt")
  endif()
  string(SUBSTRING "${random}" 0 8 part1)
  string(SUBSTRING "${random}" 8 4 part2)
  string(SUBSTRING "${random}" 13 3 part3)
  string(SUBSTRING "${random}" 16 1 variantNibble)
  string(SUBSTRING "${random}" 17 3 part4)
  string(SUBSTRING "${random}" 20 12 part5)
  # Variant bits 10xx: the nibble becomes one of 8, 9, a, b.
  math(EXPR variant "(0x${variantNibble} & 3) | 8" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${variant}" 2 1 variant)
  string(TOLOWER "${part1}-${part2}-4${part3}-${variant}${part4}-${part5}" identifier)
endif()

get_filename_component(directory "${VANTRO_RECEIPT_PATH}" DIRECTORY)
file(MAKE_DIRECTORY "${directory}")
vantro_replace_file("${VANTRO_RECEIPT_PATH}"
  "{\"bundleIdentifier\":\"com.halvorane.macos\",\"disposition\":\"${disposition}\",\"installationID\":\"${identifier}\",\"schemaVersion\":1}\n")
message(STATUS "Installation receipt: ${VANTRO_RECEIPT_PATH} (${disposition})")

if(VANTRO_INSTALL_ROOT)
  vantro_replace_file("${directory}/VantroReleaseBuild" "${VANTRO_RELEASE_BUILD}\n")
  set(listed
    "${VANTRO_DATA_DIRECTORY}/VantroInstallReceipt.json"
    "${VANTRO_DATA_DIRECTORY}/VantroInstallManifest"
    "${VANTRO_DATA_DIRECTORY}/VantroReleaseBuild")
  string(LENGTH "${VANTRO_INSTALL_ROOT}/" rootLength)
  foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(FIND "${installed}" "${VANTRO_INSTALL_ROOT}/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${installed} was installed outside ${VANTRO_INSTALL_ROOT}")
    endif()
    string(SUBSTRING "${installed}" ${rootLength} -1 relative)
    list(APPEND listed "${relative}")
  endforeach()
  list(REMOVE_DUPLICATES listed)
  list(SORT listed)
  list(JOIN listed "\n" lines)
  vantro_replace_file("${directory}/VantroInstallManifest" "${lines}\n")
endif()
