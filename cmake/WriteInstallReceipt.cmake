# Writes the installation receipt of an installation: a new random identifier every time the
# application is installed, "upgrade" when a receipt was already there, "fresh" otherwise.
# The application reads it from <prefix>/share/vantro and starts with a clean local state
# whenever the identifier it finds differs from the one it consumed last.
#
# Input: VANTRO_RECEIPT_PATH, the receipt file to write.
if(NOT VANTRO_RECEIPT_PATH)
  message(FATAL_ERROR "VANTRO_RECEIPT_PATH names the receipt to write")
endif()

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

set(disposition fresh)
if(EXISTS "${VANTRO_RECEIPT_PATH}" OR IS_SYMLINK "${VANTRO_RECEIPT_PATH}")
  set(disposition upgrade)
endif()

get_filename_component(directory "${VANTRO_RECEIPT_PATH}" DIRECTORY)
file(MAKE_DIRECTORY "${directory}")
# Written beside the receipt and renamed over it: a reader sees the old or the new receipt.
# A link or anything else at the name is replaced, never written through.
set(temporary "${VANTRO_RECEIPT_PATH}.new")
file(REMOVE "${temporary}")
file(WRITE "${temporary}"
  "{\"bundleIdentifier\":\"com.halvorane.macos\",\"disposition\":\"${disposition}\",\"installationID\":\"${identifier}\",\"schemaVersion\":1}\n")
file(CHMOD "${temporary}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE "${VANTRO_RECEIPT_PATH}")
file(RENAME "${temporary}" "${VANTRO_RECEIPT_PATH}")
message(STATUS "Installation receipt: ${VANTRO_RECEIPT_PATH} (${disposition})")
