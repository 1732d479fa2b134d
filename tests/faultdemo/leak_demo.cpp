// kx_leakdemo: loses the fault demonstration's memory and ends. Built in the sanitizer
// configuration, where the sanitizers' leak checker reports it at the end, for the side check of
// the leak catcher (tools/leak_side_check.sh).
#include "leak_sites.h"

int main() {
    faultdemo::LoseMemory();
    return 0;
}
