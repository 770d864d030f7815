#pragma once
// Whoever runs the repeat measurement hears from the acquisition session
// when a run begins (the program started an acquisition with repeat
// measurement on) and when one of its acquisitions ended at the device's
// preset. The measurement procedures register one; the main window is not
// in between. Without one the announcements go nowhere.
//
// UI thread only.
class CRepeatRunListener {
public:
    virtual ~CRepeatRunListener() = default;

    virtual void RepeatRunStarted() = 0;
    virtual void RepeatAcquisitionEnded() = 0;
};
