# Warnings for our own targets; JUCE's module code is compiled in its own library.
function(pexa_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wno-sign-conversion -Werror=return-type)
endfunction()
