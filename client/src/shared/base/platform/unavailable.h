#pragma once
// Features whose owning module is not built yet. A link wired to one of them
// calls ReportUnavailable, so the report file names what is missing instead
// of the feature silently doing nothing.

// Writes "'<feature>' is not available yet.\n" at warning level the first
// time a feature is named; later calls for the same text write nothing.
void ReportUnavailable(const char* feature);

// Forgets which features were reported (tests).
void ResetUnavailableReports();
