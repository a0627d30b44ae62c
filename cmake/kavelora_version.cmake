# The one place the version and build number are set. The Windows version resource and the
# installed version of a Linux build both come from here; the updater compares the build.
set(KAVELORA_VERSION "1.1.0")
set(KAVELORA_BUILD_NUMBER 47)
string(REPLACE "." "," KAVELORA_VERSION_COMMAS "${KAVELORA_VERSION}")
set(KAVELORA_VERSION_NUMERIC "${KAVELORA_VERSION_COMMAS},${KAVELORA_BUILD_NUMBER}")
set(KAVELORA_PRODUCT_VERSION "${KAVELORA_VERSION}+${KAVELORA_BUILD_NUMBER}")
