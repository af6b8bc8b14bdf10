#include "platform/AudioFilterTexts.h"

namespace AudioFilterTexts {

namespace {

QByteArray Layout(int channels)
{
    return channels == 1 ? "mono" : "stereo";
}

// "c0=<first>|c1=<first + 1>..." for `channels` output channels, each a pan term made of the
// input channel numbers: term(n) gives the text for output channel n.
template <typename Term> QByteArray PanTerms(int channels, Term term)
{
    QByteArray terms;
    for (int n = 0; n < channels; ++n)
        terms += "|c" + QByteArray::number(n) + '=' + term(n);
    return terms;
}

QByteArray Channel(int n)
{
    return 'c' + QByteArray::number(n);
}

// "|c<offset>=c0|c<offset + 1>=c1...": an input's channels placed from output channel offset on.
QByteArray Placed(int channels, int offset)
{
    QByteArray terms;
    for (int n = 0; n < channels; ++n)
        terms += "|c" + QByteArray::number(offset + n) + '=' + Channel(n);
    return terms;
}

} // namespace

QByteArray BothStreams(int channels, int firstTrack, int secondTrack)
{
    // Each stream fills its own half of the channels, the other half silent, and the two are
    // added: the sum lasts as long as the longer stream, the shorter one padded with silence.
    const QByteArray format = "aformat=channel_layouts=" + Layout(channels) +
                              ",pan=" + QByteArray::number(2 * channels) + 'c';
    return "[aid" + QByteArray::number(firstTrack) + ']' + format + Placed(channels, 0) +
           "[first];[aid" + QByteArray::number(secondTrack) + ']' + format +
           Placed(channels, channels) +
           "[second];[first][second]amix=inputs=2:duration=longest:normalize=0[ao]";
}

QByteArray Chooser(int channels, int stream)
{
    const QByteArray layout = Layout(channels);
    // x is a signal: a constant 1 scaled by the volume filter (the command's target, the only
    // one in the graph) and smoothed by a one-pole low-pass (time constant 4 ms), so that it
    // glides where the command steps.
    const QByteArray x = "[control]aeval=exprs=" + QByteArray(channels == 1 ? "1" : "1|1") +
                         ":channel_layout=" + layout + ",volume=" + QByteArray::number(stream) +
                         ",lowpass=f=40:poles=1[x]";
    const QByteArray difference =
        "[both]pan=" + layout +
        PanTerms(channels, [&](int n) { return Channel(channels + n) + '-' + Channel(n); }) +
        "[difference]";
    const QByteArray first =
        "[base]pan=" + layout + PanTerms(channels, [](int n) { return Channel(n); }) + "[first]";
    const QByteArray graph = "asplit=3[both][base][control];" + x + ';' + difference + ';' + first +
                             ";[difference][x]amultiply[change];" +
                             "[first][change]amix=inputs=2:normalize=0";
    // The graph goes in as a text of counted length, so that mpv reads none of its signs.
    return "@" + QByteArray(ChooserLabel) + ":lavfi=graph=%" + QByteArray::number(graph.size()) +
           '%' + graph;
}

QByteArray KeyFilter(double pitchScale, KeyEngine engine)
{
    return "@" + QByteArray(KeyLabel) +
           ":rubberband=engine=" + (engine == KeyEngine::Faster ? "faster" : "finer:window=short") +
           ":pitch-scale=" + QByteArray::number(pitchScale, 'g', 17);
}

} // namespace AudioFilterTexts
