/* A stand-in for a self-registering engine library: DllRegisterServer answers STANDIN_RESULT,
   or is not exported at all when STANDIN_NO_EXPORT is defined. */
#ifndef STANDIN_NO_EXPORT
int DllRegisterServer(void) { return (int)STANDIN_RESULT; }
#else
int SomethingElse(void) { return 0; }
#endif
