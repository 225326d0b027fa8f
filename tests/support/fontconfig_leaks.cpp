// LeakSanitizer, in the test programs that draw text with cairo: fontconfig keeps the patterns
// of the fonts cairo looked up for the life of the process, out of sight of the leak checker.
// Not the program's memory. Only the sanitizer builds ask for this.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
