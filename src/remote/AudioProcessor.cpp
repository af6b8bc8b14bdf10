/*
 * Forwards both sound commands unchanged to the data module; whatever that module raises reaches
 * the caller.
 */
#include "remote/AudioProcessor.h"

#include "data/Tfmodule.h"

void ModuleAudioProcessor::SendMicrophoneLevel(int level, const QString& levelText)
{
    module_.SendMicrophoneLevel(level, levelText);
}

void ModuleAudioProcessor::SendEffectPreset(int preset, int serialFrames)
{
    module_.SendEffectPreset(preset, serialFrames);
}
