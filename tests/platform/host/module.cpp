// A small shared library for the run-time library test.
extern "C" int tuxan_test_answer(void) { return 42; }
