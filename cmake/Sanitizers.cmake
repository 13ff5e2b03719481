# Applies the chosen sanitizers to everything built in this tree, so that library code and tests
# agree on the instrumented runtime.
if(PEXA_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(PEXA_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT PEXA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "PEXA_SANITIZER must be empty, address or thread")
endif()
