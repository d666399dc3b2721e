// A file of the bus's layer that reaches up into the console's: it must not compile, since mdb/
// stands below console/ and its include folder holds mdb/ alone. check_layers builds it and expects
// the compiler to find no such header.
#include "console/console.h"
