#pragma once
// The GM-services connection. Its connect answers success without opening a
// connection, so it never carries data; the poll has nothing to do.

class CGMSSock {
public:
    CGMSSock();
    virtual ~CGMSSock();

    bool Connect() { return true; }
    // Polls without waiting.
    void Poll();
};

// The one GM-services connection object, made at start-up.
extern CGMSSock* gmsSocket;
