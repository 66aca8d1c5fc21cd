// What the processor tells the open preset manager about edits of host
// parameters: an edit's start and end, and each value set during it. The
// processor holds a pointer to it while a preset manager exists; every call
// comes on the message thread.
#pragma once

class ParamEditIFace
{
public:
    virtual ~ParamEditIFace() = default;

    // An edit starts: the manager keeps an undo copy of its active values.
    virtual void BeginEdit() = 0;
    // Host parameter index now holds value (plain units); with noPush the
    // manager only records it, else it also sends it back to the processor.
    virtual void SetParam (int index, float value, bool noPush) = 0;
    virtual void EndEdit() = 0;
    // true between BeginEdit and EndEdit.
    virtual bool IsEditing() = 0;
};
