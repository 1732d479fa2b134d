/* A small library with debug information: the seed of the module-file fuzz target. */
static int twice(int x) {
    return 2 * x;
}

int zone_count(int panels) {
    int zones = 0;
    for (int i = 0; i < panels; ++i)
        zones += twice(i) + 8;
    return zones;
}

const char* zone_name(int zone) {
    return zone > 0 ? "Zurich-Ost" : "none";
}
