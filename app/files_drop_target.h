// The parts window's drop target: files dragged onto it through OLE (a
// file manager, another program's drag) come as the shell's dropped-file
// list, taken while the window is free to open them. Windows that only
// accept WM_DROPFILES get nothing from such a drag.
#pragma once

#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

namespace Quorvane {

class FilesDropTarget final : public IDropTarget {
public:
    struct Receiver {
        // Whether a drop would be taken now (no step of the window runs).
        std::function<bool()> free;
        // Takes the dropped names; it should open them later, from the
        // window's messages: a box about them would hold the source's drag.
        std::function<void(const std::vector<std::string> &names)> open;
    };

    explicit FilesDropTarget(Receiver receiver) : receiver_(std::move(receiver)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD keys, POINTL at, DWORD *effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD *effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD keys, POINTL at, DWORD *effect) override;

private:
    ~FilesDropTarget() = default;
    DWORD effect(DWORD allowed) const;

    LONG references_ = 1;
    Receiver receiver_;
    bool offersFiles_ = false;
};

} // namespace Quorvane
