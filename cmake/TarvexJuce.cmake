# Settings every target that compiles the framework shares: features this
# product does not use are off, and GCC 12's false dangling-pointer warnings
# on the framework's listener iterators are silenced.
if(NOT TARGET juce::juce_core)
    find_package(JUCE CONFIG REQUIRED)
endif()

# tarvex_juce_settings (target PUBLIC|PRIVATE): the shared definitions, with
# the given scope, and the warning option on the target itself.
function(tarvex_juce_settings target scope)
    target_compile_definitions(${target} ${scope}
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
    tarvex_juce_warnings(${target} PRIVATE)
endfunction()

# tarvex_juce_warnings (target PUBLIC|PRIVATE): only the warning option.
function(tarvex_juce_warnings target scope)
    target_compile_options(${target} ${scope} $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()
