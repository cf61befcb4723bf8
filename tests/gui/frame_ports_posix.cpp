// The shared window cases' ports on Linux: pseudo-terminal pairs attached as
// COM4 and COM7, whose master ends the test plays.
#include <cstring>
#include <sys/ioctl.h>

#include "BuiltinIcons.h"
#include "descriptors.h"
#include "frame_ports.h"
#include "pty_pair.h"

namespace frame_test {

struct FarEnd::Impl {
    PtyPair com4;
    PtyPair com7;
};

FarEnd::FarEnd() : impl_(std::make_unique<Impl>())
{
    impl_->com4.AttachAs(4);
    impl_->com7.AttachAs(7);
}

FarEnd::~FarEnd() = default;

void FarEnd::Send(const std::string& bytes) { impl_->com4.Write(bytes); }

bool FarEnd::PortHolds(size_t count) { return WaitForInput(impl_->com4.slavePath(), count); }

std::string FarEnd::Received(size_t count, int timeoutMs)
{
    return impl_->com4.Read(count, timeoutMs);
}

// Opens and closes here take effect at once.
bool FarEnd::SeesPortOpen() { return DescriptorOpenOn(impl_->com4.slavePath()) != -1; }
bool FarEnd::SeesPortClosed() { return DescriptorOpenOn(impl_->com4.slavePath()) == -1; }

void ResetTestPorts() { DetachAllComPorts(); }

const char kPlatformSuffix[] = "-Linux";

std::vector<int> WindowIconSizes()
{
    // The test's icon theme has no Tessal icon, so the built-in copies show.
    std::vector<int> sizes;
    for (int i = 0; i < kBuiltinIconCount; ++i) sizes.push_back(kBuiltinIcons[i].size);
    return sizes;
}

}  // namespace frame_test
