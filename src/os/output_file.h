#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "os/native_handle.h"

namespace ferrodot {

// An unnamed temporary file that takes a child's output (ProcessCommand::outputFile). Unlike a
// pipe, the child can go on writing after we stopped reading or ended: it never blocks on a
// full pipe, nor dies of a reader that went away. The file vanishes once the child and we
// have closed it, and it is emptied as it is read, so a long-running child cannot fill a disk.
class OutputFile {
  public:
    // In $TMPDIR (else /tmp); nullptr when no such file can be made there.
    static std::unique_ptr<OutputFile> Create();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The handle to hand to the child.
    NativeHandle Descriptor() const { return handle_; }
    // What the child wrote since the last call. Bytes the child writes at the very moment the
    // file is emptied may be missed.
    std::string TakeNew();

  private:
    struct Handles;  // what else the system needs kept open
    OutputFile(NativeHandle handle, std::unique_ptr<Handles> handles);

    NativeHandle handle_;
    std::unique_ptr<Handles> handles_;
    std::size_t read_ = 0;  // how far the file has been read
};

}  // namespace ferrodot
