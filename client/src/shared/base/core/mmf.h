#pragma once
// Whole files mapped into memory: CMMF read-only, CMMF_Wr read-write at a
// fixed size. The name is handed to the operating system unchanged (no
// search paths). A view stays valid until Close or destruction.
#include <cstdint>
#include <string>

class CMMF {
public:
    // Stores the name; opens nothing. A null name is fatal.
    explicit CMMF(const char* name);
    ~CMMF();
    CMMF(const CMMF&) = delete;
    CMMF& operator=(const CMMF&) = delete;

    // Maps the whole file read-only. Returns the view, or null after the
    // "MMF Error" box (nothing is shown for an empty name). Called while
    // open, returns the existing view.
    const uint8_t* Open();

    // Copies length bytes at offset into dest and returns length. A range
    // outside the file (or a closed file) is refused with an error and 0.
    int32_t Read(int64_t offset, int64_t length, void* dest) const;

    // Unmaps and closes; the name stays so Open may map the file again.
    void Close();

    const uint8_t* getView() const { return m_view; }
    int32_t getSize() const { return m_size; }
    const char* getName() const { return m_name.c_str(); }
    bool isOpen() const { return m_view != nullptr; }

private:
    void setName(const char* name);

    int m_fd = -1;
    int32_t m_size = 0;
    const uint8_t* m_view = nullptr;
    std::string m_name;
};

class CMMF_Wr {
public:
    // Stores the name and the size of the mapping; opens nothing.
    CMMF_Wr(const char* name, int32_t size);
    // Flushes the view to disk, unmaps and closes.
    ~CMMF_Wr();
    CMMF_Wr(const CMMF_Wr&) = delete;
    CMMF_Wr& operator=(const CMMF_Wr&) = delete;

    // Opens or creates the file (mode 0600) under an exclusive lock, grows
    // it to size bytes when shorter and maps the first size bytes
    // read-write. Returns the view or null. Called while open, returns the
    // existing view.
    uint8_t* Open();

    uint8_t* getView() const { return m_view; }
    int32_t getSize() const { return m_size; }
    const char* getName() const { return m_name.c_str(); }
    bool isOpen() const { return m_view != nullptr; }

private:
    void setName(const char* name);

    int m_fd = -1;
    int32_t m_size = 0;
    uint8_t* m_view = nullptr;
    std::string m_name;
};
