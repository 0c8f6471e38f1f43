# cmake -DFILE=<path> -P WriteMd5.cmake: writes <path>.md5 with the file's
# MD5 in lower-case hexadecimal.
file(MD5 "${FILE}" digest)
file(WRITE "${FILE}.md5" "${digest}\n")
