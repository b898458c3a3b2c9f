#pragma once
// The report of one bound (the figures are in core/bounds.h): the first
// crossing of a run writes one line, and the line with the run's count is
// written when the next one fits or the program ends, never a line each.
#include "report/report.h"

// The report of one bound. Main thread only.
class BoundTally {
public:
    enum class Past { Refused, OldestGone };

    // who: the function that holds the bound; what: the things it counts,
    // in the plural ("message boxes").
    constexpr BoundTally(const char* who, const char* what, Past past)
        : m_who(who), m_what(what), m_past(past == Past::Refused ? "new ones are refused" : "the oldest ones go"),
          m_runWhat(what), m_runVerb(past == Past::Refused ? "were refused" : "went for newer ones")
    {
    }
    // A bound on an amount ("pixels drawn in one rendering"): what happens
    // past it ("the rest is not drawn"), and what the run counts
    // ("renderings", "were cut short").
    constexpr BoundTally(const char* who, const char* what, const char* past, const char* runWhat,
                         const char* runVerb)
        : m_who(who), m_what(what), m_past(past), m_runWhat(runWhat), m_runVerb(runVerb)
    {
    }

    // n more went past the bound, a figure of core/bounds.h: the first of a
    // run writes one line.
    void Crossed(long long bound, long long n = 1);
    // The next one fitted: a run of crossings ends with the line of its count.
    void Held();
    // Crossings in the run that has not ended yet.
    long long Run() const { return m_run; }

private:
    friend void EndBoundRuns();
    const char* m_who;
    const char* m_what;
    const char* m_past;
    const char* m_runWhat;
    const char* m_runVerb;
    long long m_bound = 0;
    long long m_run = 0;
    BoundTally* m_nextOpen = nullptr;
    bool m_open = false;
};

// Ends every run still open (its count line): the exit list runs it, so the
// counts are in the report when the program ends.
void EndBoundRuns();
