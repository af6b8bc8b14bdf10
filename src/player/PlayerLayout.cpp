// The designed controls of the player window, at their designed places.
#include "data/Tfmodule.h"
#include "media/KeyTempo.h"
#include "platform/LogListBox.h"
#include "platform/MediaPlayer.h"
#include "platform/PictureWidgets.h"
#include "platform/QrSymbol.h"
#include "platform/SmoothListBox.h"
#include "platform/TAEdit.h"
#include "player/DesignPictures.h"
#include "player/Tfplayer.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

namespace {

// The label belongs to `parent`, and `place` is in the parent's coordinates, so a label on a panel
// moves and hides with it. The defaults suit white, left-aligned text on the dark touch area;
// labels on white ground pass "black".
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, int pixelSize, bool bold,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                  const char* colour = "white")
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(alignment);
    // The sheet names no font, so the font set above stays in force.
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    return label;
}

// The order of `items` matters: other code reads and sets these selectors by index, and a filled
// selector starts at index 0.
QComboBox* MakeSelector(QWidget* parent, const QStringList& items, QRect place)
{
    auto* selector = new QComboBox(parent);
    selector->addItems(items);
    selector->setGeometry(place);
    return selector;
}

// A spin box holds 0 to 99 unless told otherwise and clamps what it is given, so a duration of
// 3600 would show as 99. The full int range lets record values through unchanged.
QSpinBox* MakeNumberField(QWidget* parent, QRect place)
{
    auto* field = new QSpinBox(parent);
    field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    field->setGeometry(place);
    return field;
}

} // namespace

// Siblings created later lie above earlier ones, so the background comes first and the panels
// last. BuildSearchState stacks its label under AdvPanel1 and therefore has to run after this
// method.
void Tfplayer::BuildTouchArea()
{
    imgscreen = NewTouchAreaBackground(this);
    imgscreen->setGeometry(0, 0, 1280, 768);

    const auto centred = Qt::AlignCenter;
    lbluser = MakeLabel(this, QString(), {74, 27, 164, 19}, 16, true);
    lbljam = MakeLabel(this, QString(), {289, 27, 87, 19}, 16, true, centred);
    lblroom = MakeLabel(this, QString(), {464, 211, 97, 19}, 16, false, centred);
    LPlayNow = MakeLabel(this, QStringLiteral("No Song"), {513, 27, 304, 19}, 16, true, centred);
    LNextSong = MakeLabel(this, QStringLiteral("No Song"), {936, 27, 313, 19}, 16, true, centred);

    ProgBar = new QSlider(Qt::Horizontal, this);
    ProgBar->setGeometry(48, 398, 705, 42);
    ProgBar->setRange(0, 1000);
    timerwmp =
        MakeLabel(this, QStringLiteral("00:00"), {759, 408, 37, 18}, 15, false, centred, "black");
    lblCountPlaylist = MakeLabel(this, QStringLiteral("00"), {148, 455, 16, 18}, 13, false,
                                 Qt::AlignLeft | Qt::AlignVCenter, "black");
    // The list ends at y 387 (121 + 266), the same line as the search-state label of
    // BuildSearchState (352 + 35), which covers the list's bottom strip. Move the two together.
    AdvSonglist = new SmoothListBox(this);
    AdvSonglist->setGeometry(31, 121, 778, 266);
    AdvSonglist->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; color: white; font-family: Tahoma; "
                       "font-size: 16px; } QListWidget::item { height: 35px; }"));
    lvPlaylist = new SmoothListBox(this);
    lvPlaylist->setGeometry(31, 479, 557, 254);
    lvPlaylist->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; color: white; font-family: Tahoma; "
                       "font-size: 16px; } QListWidget::item { height: 35px; }"));
    lblkey = MakeLabel(this, QString(), {1122, 718, 116, 19}, 16, true,
                       Qt::AlignRight | Qt::AlignVCenter);

    // textChanged also fires for text set from code, so the upper-case rewrite in edtcariChange
    // comes back to that handler. The handler needs Timer1, which BuildTimers makes, so no text is
    // set here.
    edtcari = new QLineEdit(this);
    edtcari->setGeometry(221, 74, 516, 27);
    edtcari->setFrame(false);
    edtcari->setStyleSheet(
        QStringLiteral("background: black; color: white; font-size: 24px; font-family: Tahoma;"));
    connect(edtcari, &QLineEdit::textChanged, this, &Tfplayer::edtcariChange);
    imgtitsing = new QLabel(this);
    imgtitsing->setGeometry(14, 61, 205, 54);
    imgtitsing->setScaledContents(true);
    // Never laid out, this selector only holds the search field's kind: CurrentSearch passes its
    // index on, and CariProcedur searches by title for index 1 ("Judul"), otherwise by artist.
    cbtitsing = MakeSelector(this, {QStringLiteral("Artis"), QStringLiteral("Judul")}, {});
    cbtitsing->hide();

    AdvPanel1 = new QFrame(this);
    AdvPanel1->setGeometry(475, 260, 344, 221);
    AdvPanel1->setStyleSheet(QStringLiteral("background: white;"));
    Image1 = new QLabel(AdvPanel1);
    Image1->setGeometry(8, 8, 328, 170);
    Image1->setAlignment(Qt::AlignCenter);
    Label1 = MakeLabel(AdvPanel1, QStringLiteral("Loading"), {8, 184, 328, 29}, 16, true,
                       Qt::AlignCenter, "black");

    // Qt clips children to their parent, and the panel starts 21 pixels high: the channel text at
    // y 372 and the button at y 560 can be seen only once the panel is taller.
    pnlStanby = new QFrame(this);
    pnlStanby->setGeometry(0, 0, 1280, 21);
    // The picture is created before the button and the channel text so that it lies behind them.
    hotstart = NewStandbyPicture(pnlStanby);
    AlignToClient(hotstart);
    btStart = new QPushButton(QStringLiteral("Start"), pnlStanby);
    btStart->setGeometry(560, 560, 160, 48);
    AEViewChannel = new TAEdit(pnlStanby);
    AEViewChannel->setGeometry(488, 372, 305, 61);
    AEViewChannel->setFrame(false);
    AEViewChannel->setReadOnly(true);
    AEViewChannel->setStyleSheet(QStringLiteral("background: black; color: white; font-size: 48px; "
                                                "font-weight: bold; font-family: Tahoma;"));

    AdvPanel2 = new QFrame(this);
    AdvPanel2->setGeometry(627, 502, 166, 181);
    AdvPanel2->setStyleSheet(QStringLiteral("background: white;"));
    // The box gets the address of the member QRCodeBitmap, so the bitmap must stay in place for as
    // long as the box can paint.
    PaintBox1 = new QrPaintBox(&QRCodeBitmap, AdvPanel2);
    PaintBox1->setGeometry(8, 14, 153, 154);
    // A child of the window, not of AdvPanel2: it sits at y 697, below the panel's end at 683, and
    // hiding the panel does not hide it.
    Label16 = MakeLabel(this, QStringLiteral("Scan Me"), {674, 697, 120, 26}, 21, true);
    pnlStanby->raise(); // the standby cover lies above the QR panel and the channel label

    // Two hidden buttons that end the program.
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->move(8, 2);
    Button1->hide();
    Button2 = new QPushButton(QStringLiteral("Button2"), this);
    Button2->move(8, 40);
    Button2->hide();
}

// The TV area begins at x 1280, just right of the touch area. The player comes first because
// KeyTempo and TvNotes are built on it, and BuildDiagnosticStrip later reads the pitch from
// keyTempo.
void Tfplayer::BuildTvArea()
{
    // The settings are compared exactly, case included: an empty or misspelt value gives the finer
    // key engine and the native video path, and an unreadable video output gives Auto.
    wmp = new MediaPlayer(
        this, module.AudioOutput,
        module.KeyEngine == QLatin1String("faster") ? KeyEngine::Faster : KeyEngine::Finer,
        module.VideoPath == QLatin1String("software") ? MediaPlayer::VideoPath::Software
                                                      : MediaPlayer::VideoPath::Native,
        ReadVideoOutputSetting(module.VideoOutput).value_or(VideoOutputSetting::Auto));
    wmp->setGeometry(1280, 0, 1024, 768);
    // The pitch and tempo page lies out of sight under the player: an object, not a control.
    keyTempo = std::make_unique<KeyTempo>(wmp, [this](const QString& line) { AddLog(line); });

    // Same rectangle as the player, so the panel covers the whole picture when shown.
    pnlpromo = new QFrame(this);
    pnlpromo->setGeometry(1280, 0, 1024, 768);
    pnlpromo->setStyleSheet(QStringLiteral("background: black;"));
    imgpromo = new ProportionalPicture(pnlpromo);
    imgpromo->setGeometry(0, 0, 1024, 768);
    wmp->KeepAboveVideo(pnlpromo);
    // ShowQueueListing reports the next song through this object, so it must exist before a queue
    // listing arrives.
    tvNotes = std::make_unique<TvNotes>(*wmp, pnlpromo, module.TvNotes == QLatin1String("on"));
}

// These controls lie below the 768-pixel touch area but hold working state: the room reads use
// Sys_idroom, the queue listing uses the name in Sys_Room, and the search uses cbMode.
void Tfplayer::BuildDiagnosticStrip()
{
    // The positions are the room record's values: 0 is not active, 1 active. Sys_PlayersChange
    // tests these indexes, and SetSelectorIndex turns a value such as 2 into no selection.
    const QStringList states{QStringLiteral("NOT ACTIVE"), QStringLiteral("ACTIVE")};
    const char* black = "black";
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto caption = [&](const char* text, int x, int y) {
        MakeLabel(this, QLatin1String(text), {x, y, 76, 21}, 13, false, left, black);
    };

    caption("IdRoom", 12, 808);
    Sys_idroom = MakeNumberField(this, {90, 808, 120, 23});
    caption("Nama Room", 12, 839);
    Sys_Room = new QLineEdit(this);
    Sys_Room->setGeometry(90, 839, 120, 23);
    caption("Port", 12, 870);
    Sys_Port = MakeNumberField(this, {90, 870, 120, 23});
    caption("Channel", 12, 901);
    Sys_Channel = new QLineEdit(this);
    Sys_Channel->setGeometry(90, 901, 120, 23);
    caption("Players", 12, 932);
    // ShowRoomRecord sets this selector too. If that ran the handler, a polled record with status
    // 1 and players 0 would call FrezeON here and again in ShowPolledRoom.
    Sys_Players = MakeSelector(this, states, {90, 932, 120, 23});
    // Only a change made in the window runs the handler, not one made from code.
    connect(Sys_Players, &QComboBox::activated, this, &Tfplayer::Sys_PlayersChange);

    caption("Status", 219, 808);
    Sys_Status = MakeSelector(this, states, {289, 808, 120, 23});
    caption("User", 219, 839);
    Sys_User = new QLineEdit(this);
    Sys_User->setGeometry(289, 839, 120, 23);
    caption("Time", 219, 870);
    // Only the time of day shows, though the value set is a full date and time. The elapsed time
    // is counted from sjam, not from this field.
    Sys_Jam = new QDateTimeEdit(this);
    Sys_Jam->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    Sys_Jam->setGeometry(289, 870, 120, 23);
    caption("Durasi", 219, 901);
    Sys_Durasi = MakeNumberField(this, {289, 901, 120, 23});

    const auto list = [&](const char* title, int x) {
        MakeLabel(this, QLatin1String(title), {x, 780, 180, 18}, 13, false, left, black);
        auto* box = new LogListBox(this);
        box->setGeometry(x, 800, 180, 170);
        return box;
    };
    LbHistory = list("Histrory", 1010);
    LBMain = list("MLogMain", 1200);
    LB0 = list("Loh[0]", 1390);
    LB1 = list("Loh[1]", 1580);

    barVol = new QSlider(Qt::Horizontal, this);
    barVol->setGeometry(202, 774, 232, 28);
    barVol->setRange(0, 100);
    // Connected from the start, so the bar (and "27") works even when the preparation fails.
    connect(barVol, &QSlider::valueChanged, this, &Tfplayer::barVolChange, Qt::UniqueConnection);
    btclear = new QPushButton(QStringLiteral("Clear"), this);
    btclear->setGeometry(566, 980, 50, 41);
    // The index goes into the search request as its mode, so the order of the items counts.
    // Choosing one searches at once, without the Timer1 delay.
    cbMode = MakeSelector(this,
                          {QStringLiteral("Songlist"), QStringLiteral("Hits"),
                           QStringLiteral("New"), QStringLiteral("Popular"), QStringLiteral("HD")},
                          {440, 808, 120, 23});
    // Only a change made in the window runs the handler, not one made from code.
    connect(cbMode, &QComboBox::activated, this, &Tfplayer::cbModeChange);
    Edit1 = new QLineEdit(QStringLiteral("Edit1"), this);
    Edit1->setGeometry(66, 1014, 500, 23);
    Edit1->setFrame(false);
    Edit1->setEnabled(false);
    // CariProcedur writes the text of the latest search call here.
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(440, 839, 160, 23);
    SpinEdit3 = MakeNumberField(this, {255, 1004, 120, 23});
    SpinEdit3->setValue(keyTempo->Pitch());
    SpinEdit4 = MakeNumberField(this, {255, 1034, 120, 23});
    btQr = new QPushButton(QStringLiteral("btQr"), this);
    btQr->setGeometry(875, 774, 60, 25);
    connect(btQr, &QPushButton::clicked, this, &Tfplayer::btQrClick);
}

// The timers belong to the window's thread, so none fires before control returns to the event
// loop. By then the controls their handlers use must exist, including those of BuildSearchState.
void Tfplayer::BuildTimers()
{
    // These timers repeat; a handler meant to run once has to stop its timer itself, as
    // Timer1Timer does.
    const auto timer = [this](int interval, bool running) {
        auto* t = new QTimer(this);
        t->setInterval(interval);
        if (running)
            t->start();
        return t;
    };
    TimerPreparation = timer(1000, true);
    connect(TimerPreparation, &QTimer::timeout, this, &Tfplayer::TimerPreparationTimer);
    // Left stopped because a running TmrHandle marks an active room: ShowPolledRoom drops a result
    // that arrives while it is stopped. After a good poll CekAkses is 1 and reaches 10 nine ticks
    // later, so polls start about nine seconds apart.
    TmrHandle = timer(1000, false);
    connect(TmrHandle, &QTimer::timeout, this, &Tfplayer::TmrHandleTimer);
    timerImage = timer(7500, true);
    connect(timerImage, &QTimer::timeout, this, &Tfplayer::timerImageTimer);
    timerChannel = timer(100000, true);
    connect(timerChannel, &QTimer::timeout, this, &Tfplayer::timerChannelTimer);
    // Started here so that one search runs soon after the start with whatever the search field
    // holds, without anyone typing. Afterwards edtcariChange enables it again for each new text.
    Timer1 = timer(10, true);
    connect(Timer1, &QTimer::timeout, this, &Tfplayer::Timer1Timer);
}
