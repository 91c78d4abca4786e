# What the program's build and the fuzz build share: the language, the
# warnings, the version and the service's web origin.
set(OVERLAY_VERSION 0.3.0)

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# The service's web origin; the feed URL, approval page, release manifest and
# installer address are derived from it.
set(OVERLAY_WEB_ORIGIN "https://tarnwick.example" CACHE STRING "web origin of the Tarnwick service")
# The service layer's code is compiled with both.
set(OVERLAY_SERVICE_DEFINITIONS OVERLAY_WEB_ORIGIN="${OVERLAY_WEB_ORIGIN}" OVERLAY_VERSION="${OVERLAY_VERSION}")

# Warnings are errors in CI (scripts/test and scripts/fuzz turn this on); a
# newer compiler's new warning does not stop anyone else's build.
option(OVERLAY_WERROR "treat compiler warnings as errors" OFF)
# Designated initializers leave fields at their defaults on purpose.
set(OVERLAY_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(OVERLAY_WERROR)
  list(APPEND OVERLAY_WARNINGS -Werror)
endif()
