// A library that lacks the engine entry points.
extern "C" __attribute__((visibility("default"))) int mervato_abi_version()
{
    return 1;
}
