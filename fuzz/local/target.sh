# The text parsers of the local environment: Base64, RFC 3339, URL paths, slugs.
COVERED=(
  fuzz/local/parsers_fuzzer.cpp
  src/local/base64.cpp src/base/rfc3339.cpp src/local/slug.cpp src/local/url_path.cpp
)
PLAIN=(src/base/*.cpp)
