# Build settings end up in a generated header; the code never spells them out.
set(VEMRA_LOCAL_PORT "8787" CACHE STRING "Port of the local web service used by a local build")
set(VEMRA_ORG_NAME "vemra.local" CACHE STRING "Organization name (the maker's web domain); scopes the settings")
set(VEMRA_API_BASE "http://127.0.0.1:${VEMRA_LOCAL_PORT}/" CACHE STRING "Default base address of the web service, ending in /")
set(VEMRA_GOOGLE_CLIENT_ID "vemra-local-client" CACHE STRING "Google OAuth client id")
set(VEMRA_GOOGLE_CLIENT_SECRET "vemra-local-secret" CACHE STRING "Google OAuth client secret")
set(VEMRA_GOOGLE_AUTH_ENDPOINT "http://127.0.0.1:${VEMRA_LOCAL_PORT}/oauth/authorize" CACHE STRING "Google authorization endpoint")
set(VEMRA_GOOGLE_TOKEN_ENDPOINT "http://127.0.0.1:${VEMRA_LOCAL_PORT}/oauth/token" CACHE STRING "Google token endpoint")

if(NOT VEMRA_API_BASE MATCHES "/$")
  message(FATAL_ERROR "VEMRA_API_BASE must end in /")
endif()

set(VEMRA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/buildconfig.h.in ${VEMRA_GENERATED_DIR}/buildconfig.h @ONLY)
