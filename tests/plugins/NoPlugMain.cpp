// A shared library that is no FreeFrame plugin: it exports a function, but not plugMain.

extern "C" __attribute__((visibility("default"))) int NotPlugMain() { return 0; }
