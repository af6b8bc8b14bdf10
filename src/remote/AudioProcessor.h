#pragma once

#include <QString>

class Tfmodule;

// The room's audio processor as the controllers' sound commands reach it, on the link the
// settings name. Sending raises only when the hardware service fails.
class AudioProcessor {
public:
    virtual ~AudioProcessor() = default;

    virtual void SendMicrophoneLevel(int level, const QString& levelText) = 0;
    virtual void SendEffectPreset(int preset, int serialFrames) = 0;
};

// The audio processor that the data module's settings name.
class ModuleAudioProcessor final : public AudioProcessor {
public:
    explicit ModuleAudioProcessor(const Tfmodule& module)
        : module_(module)
    {
    }

    void SendMicrophoneLevel(int level, const QString& levelText) override;
    void SendEffectPreset(int preset, int serialFrames) override;

private:
    const Tfmodule& module_;
};
