# Install rules: the two programs, their manual pages, the shell completion
# scripts where each shell looks for them under the prefix, and the README,
# copyright file and changelog. Nothing the tests need is installed. `cmake --install <build> [--prefix P]` and the Debian
# package (OstrelPackage.cmake) both follow these rules.
include(GNUInstallDirs)

install(TARGETS ostrel-kdl-write loomwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The completion scripts come from the program itself, so they always match
# the `completion <shell>` a user could run; it runs on the build machine with
# a scratch home of its own (see write_completions.cmake).
set(_completion_dir ${PROJECT_BINARY_DIR}/completions)
set(_completion_files
  ${_completion_dir}/bash/ostrel-kdl-write
  ${_completion_dir}/zsh/_ostrel-kdl-write
  ${_completion_dir}/fish/ostrel-kdl-write.fish)
add_custom_command(OUTPUT ${_completion_files}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:ostrel-kdl-write> -DOUT_DIR=${_completion_dir}
          -P ${CMAKE_CURRENT_LIST_DIR}/write_completions.cmake
  DEPENDS ostrel-kdl-write ${CMAKE_CURRENT_LIST_DIR}/write_completions.cmake
  COMMENT "Writing the bash, zsh and fish completion scripts of ostrel-kdl-write"
  VERBATIM)
add_custom_target(ostrel_completions ALL DEPENDS ${_completion_files})

install(FILES ${_completion_dir}/bash/ostrel-kdl-write
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${_completion_dir}/zsh/_ostrel-kdl-write
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${_completion_dir}/fish/ostrel-kdl-write.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# A manual page per program, written from its own --help by help2man (the
# Debian tool for it) with the sections help cannot hold from packaging/.
find_program(OSTREL_HELP2MAN help2man)
if(NOT OSTREL_HELP2MAN)
  message(FATAL_ERROR "help2man not found: it writes the manual pages (scripts/deps.sh installs it)")
endif()
set(_manual_dir ${PROJECT_BINARY_DIR}/man)
set(_manual_files "")
foreach(program ostrel-kdl-write loomwright)
  set(include ${PROJECT_SOURCE_DIR}/packaging/${program}.h2m)
  add_custom_command(OUTPUT ${_manual_dir}/${program}.1.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${OSTREL_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
            -DVERSION=${OSTREL_VERSION} -DINCLUDE=${include} -DOUT=${_manual_dir}/${program}.1.gz
            -P ${CMAKE_CURRENT_LIST_DIR}/write_manual.cmake
    DEPENDS ${program} ${include} ${CMAKE_CURRENT_LIST_DIR}/write_manual.cmake
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND _manual_files ${_manual_dir}/${program}.1.gz)
endforeach()
add_custom_target(ostrel_manuals ALL DEPENDS ${_manual_files})
install(FILES ${_manual_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The documents, in the folder named after the package (not the CMake
# project): the copyright file in Debian's machine-readable format, and a
# changelog whose one entry is this build, with the settings it carries.
# A version with a Debian revision ("1.2-3") makes a package that is not
# native, whose changelog Debian names changelog.Debian.gz.
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/ostrel-kdl-write)
string(REGEX REPLACE "^v" "" OSTREL_DEBIAN_VERSION "${OSTREL_VERSION}")
string(TIMESTAMP OSTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_changelog_name changelog)
if(OSTREL_DEBIAN_VERSION MATCHES "-")
  set(_changelog_name changelog.Debian)
endif()
set(_changelog ${PROJECT_BINARY_DIR}/packaging/${_changelog_name})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_changelog} @ONLY)
add_custom_command(OUTPUT ${_changelog}.gz
  COMMAND gzip -9nkf ${_changelog}
  DEPENDS ${_changelog}
  VERBATIM)
add_custom_target(ostrel_changelog ALL DEPENDS ${_changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright ${_changelog}.gz
        DESTINATION ${_doc_dir})
