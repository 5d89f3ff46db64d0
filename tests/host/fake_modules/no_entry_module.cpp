// A library that is no application module: it exports no entry routine.
extern "C" __attribute__((visibility("default"))) int some_other_routine() {
    return 0;
}
