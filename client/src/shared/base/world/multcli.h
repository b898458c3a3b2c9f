#pragma once
// Multis: the component lists of houses and boats. Stand-in until multis
// land; the manager has no state of its own.

class MruvuVanager {
public:
    static void startup();
};
