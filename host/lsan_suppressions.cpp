// Under LeakSanitizer (sanitizer builds only), Tesseract's dictionary cache
// counts as leaked: Tesseract keeps the dictionaries it loaded in a
// process-wide cache that it never frees. Programs that use the host link
// this hook, which LeakSanitizer calls for its default suppressions; in
// other builds nothing calls it.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libtesseract.so\n";
}
