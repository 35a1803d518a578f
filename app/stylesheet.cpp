/*
 * Produces the style sheet for the whole application by filling the colours of the current palette
 * into a fixed template. Widgets pick their look through dynamic properties: buttons mainly
 * through kind, btnSize and iconOnly, frames and labels through cls. A value no rule names leaves
 * the plain look of the widget's type. Theme::apply stores the palette first, then calls
 * styleSheet() and installs the text on the application. Qt matches properties when it polishes a
 * widget, so one changed later shows its new look only after the style is unpolished and polished
 * again.
 */
#include "app/theme.h"

#include <utility>

namespace {

// Colours are @-keys, filled in by Theme::styleSheet. Sizes are pixels.
const char* const kTemplate = R"qss(
*{outline:none;}
QWidget{color:@tx;}
QMainWindow,QDialog,QWidget#page{background:@bg;}
QDialog[sheet="1"]{background:@card;}
QToolTip{background:@tx;color:@card;border:none;padding:6px 10px;border-radius:8px;}
QLabel{background:transparent;}

/* text-align keeps an icon and its text together, centred, in right-to-left layouts too */
QPushButton{border:1px solid @line2;background:@card;padding:0 14px;text-align:center;min-height:34px;max-height:34px;border-radius:10px;font-weight:500;color:@tx;}
QPushButton:hover{border-color:@ac;background:@ac2;}
QPushButton:pressed{padding-top:1px;}
QPushButton:disabled{color:@sub;background:@card;border-color:@line;}
QPushButton[kind="pri"]{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #5b60ee,stop:1 #4448d6);border-color:#3e42c9;color:#fff;}
QPushButton[kind="pri"]:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #656af2,stop:1 #4a4fe0);}
QPushButton[kind="pri"]:disabled{background:@line2;border-color:@line2;color:@card;}
QPushButton[kind="bad"]{color:@bad;}
QPushButton[kind="bad"]:hover{background:@badbg;border-color:@bad;}
QPushButton[kind="ok"]{color:@ok;}
QPushButton[kind="on"]{background:@ac2;border-color:@ac;color:@actx;}
QPushButton[kind="lang"]{border-radius:17px;padding:0 12px;}
QPushButton[kind="flat"]{border:none;background:transparent;padding:2px;border-radius:6px;}
QPushButton[kind="flat"]:hover{background:@line;}
QPushButton[kind="link"]{border:none;background:transparent;color:@ac;padding:0;min-height:20px;max-height:20px;}
QPushButton[kind="link"]:hover{text-decoration:underline;}
QPushButton[kind="chip"],QPushButton[kind="chipon"]{min-height:26px;max-height:26px;padding:0 13px;border-radius:14px;font-size:13px;font-weight:400;}
QPushButton[kind="chipon"]{background:@tx;color:@card;border-color:@tx;}
QPushButton[kind="tab"]{border:none;background:transparent;color:@sub;border-radius:8px;min-height:32px;max-height:32px;padding:0 4px;font-size:13px;}
QPushButton[kind="tabon"]{border:none;background:@card;color:@actx;border-radius:8px;min-height:32px;max-height:32px;padding:0 4px;font-size:13px;font-weight:600;}
QPushButton[kind="google"]{background:@card;}
QPushButton[kind="sw"],QPushButton[kind="swon"]{min-width:22px;max-width:22px;min-height:22px;max-height:22px;border-radius:14px;border:3px solid @card;padding:0;}
QPushButton[kind="swon"]{border-color:@ac;}
QPushButton[btnSize="sm"]{min-height:28px;max-height:28px;padding:0 11px;font-size:13px;border-radius:8px;}
QPushButton[iconOnly="1"]{min-width:34px;max-width:34px;padding:0;}
QPushButton[iconOnly="1"][btnSize="sm"]{min-width:28px;max-width:28px;}
/* Focus that came from the keyboard (see focusring.h); the mouse gets no ring. */
QPushButton[kbfocus="true"]{border:2px solid @ac;}
QPushButton[kind="link"][kbfocus="true"],QPushButton[kind="flat"][kbfocus="true"],QPushButton[kind="tab"][kbfocus="true"]{border:2px solid @ac;border-radius:6px;}
QPushButton[kind="pri"][kbfocus="true"]{border:2px solid @tx;}

QFrame[cls="tabs"]{background:@bg;border-radius:11px;}
QFrame[cls="panel"]{background:@card;border:1px solid @line;border-radius:16px;}
QFrame[cls="card"]{background:@card;border:1px solid @line;border-radius:14px;}
QFrame[cls="selbar"]{background:@ac2;border:1px solid @acline;border-radius:12px;}
QFrame[cls="memo"]{background:@bg;border:1px solid @line;border-radius:10px;}
QFrame[cls="imgbox"]{background:#ffffff;border:1px solid @line;border-radius:12px;}
QFrame[cls="header"]{background:@card;border-bottom:1px solid @line;}
QFrame[cls="aside"]{background:@card;border-right:1px solid @line;}
QFrame[cls="aside"][rtl="1"]{border-right:none;border-left:1px solid @line;}
QFrame[cls="sep"]{background:@line2;}
QFrame[cls="edtop"]{background:@card;border-bottom:1px solid @line;}
QFrame[cls="edpanel"]{background:@card;border-left:1px solid @line;}
QFrame[cls="authcard"]{background:@card;border:1px solid @line;border-radius:18px;}

QLabel[cls="hint"]{color:@sub;font-size:12px;}
QLabel[cls="sub"]{color:@sub;}
QLabel[cls="h2"]{font-size:22px;font-weight:700;}
QLabel[cls="h3"]{font-size:18px;font-weight:700;}
QLabel[cls="fl"]{font-size:12px;font-weight:600;color:@sub;}
QLabel[cls="sec"]{font-size:12px;font-weight:700;color:@sub;padding-top:14px;border-top:1px solid @line;}
QLabel[cls="cnt"]{font-size:13px;color:@sub;background:@card;border:1px solid @line;padding:2px 10px;border-radius:11px;}
QLabel[cls="memo"]{background:@bg;border:1px solid @line;border-radius:10px;padding:10px 12px;}
QLabel[cls="insight"]{background:@ac2;color:@actx;border-radius:10px;padding:10px 12px;font-size:13px;}
QLabel[cls="msgok"]{background:@okbg;color:@ok;border-radius:10px;padding:10px 12px;}
QLabel[cls="msgerr"]{background:@badbg;color:@bad;border-radius:10px;padding:10px 12px;}
QLabel[cls="kbd"]{border:1px solid @line2;border-bottom:2px solid @line2;border-radius:5px;font-size:11px;font-weight:600;padding:0 5px;background:@card;}
QLabel[cls="practice"]{font-size:12px;font-weight:600;padding:2px 9px;border-radius:10px;background:@warnbg;}

QLineEdit,QComboBox,QSpinBox,QTimeEdit,QDateEdit{border:1px solid @line2;background:@card;border-radius:10px;padding:0 12px;min-height:34px;max-height:34px;selection-background-color:@ac;selection-color:#fff;}
QTextEdit,QPlainTextEdit{border:1px solid @line2;background:@card;border-radius:10px;padding:6px 8px;selection-background-color:@ac;selection-color:#fff;}
QLineEdit:focus,QComboBox:focus,QTextEdit:focus,QPlainTextEdit:focus,QSpinBox:focus,QTimeEdit:focus{border-color:@ac;}
QLineEdit[cls="search"]{background:@bg;border-color:transparent;padding-left:34px;}
QLineEdit[cls="search"]:focus{background:@card;border-color:@ac;}
QComboBox::drop-down{border:none;width:26px;}
QComboBox::down-arrow{image:url(:/img/chevd.svg);width:12px;height:12px;}
QComboBox QAbstractItemView{background:@card;border:1px solid @line;border-radius:8px;padding:4px;selection-background-color:@ac2;selection-color:@actx;outline:none;}
QSpinBox::up-button,QSpinBox::down-button,QTimeEdit::up-button,QTimeEdit::down-button{width:0;border:none;}

QCheckBox,QRadioButton{spacing:8px;background:transparent;}
QCheckBox::indicator{width:16px;height:16px;border:1.5px solid @line2;border-radius:4px;background:@card;}
QCheckBox::indicator:checked{background:@ac;border-color:@ac;image:url(:/img/check.svg);}
QCheckBox[kbfocus="true"]::indicator,QRadioButton[kbfocus="true"]::indicator{border:2px solid @ac;}
QCheckBox[kbfocus="true"],QRadioButton[kbfocus="true"]{color:@actx;}
QRadioButton::indicator{width:16px;height:16px;border:1.5px solid @line2;border-radius:9px;background:@card;}
QRadioButton::indicator:checked{border:none;image:url(@radio);}

QSlider::groove:horizontal{height:4px;background:@line2;border-radius:2px;}
QSlider::sub-page:horizontal{background:@ac;border-radius:2px;}
QSlider::handle:horizontal{background:@ac;width:16px;height:16px;margin:-6px 0;border-radius:8px;}

QScrollArea{border:none;background:transparent;}
QScrollArea>QWidget>QWidget{background:transparent;}
QScrollBar:vertical{width:10px;background:transparent;margin:0;}
QScrollBar:horizontal{height:10px;background:transparent;margin:0;}
QScrollBar::handle{background:@line2;border-radius:4px;margin:2px;}
QScrollBar::handle:vertical{min-height:30px;}
QScrollBar::handle:horizontal{min-width:30px;}
QScrollBar::handle:hover{background:@sub;}
QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}
QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}

QMenu{background:@card;border:1px solid @line;border-radius:12px;padding:5px;}
QMenu::item{padding:0 14px 0 10px;min-height:34px;border-radius:8px;color:@tx;}
QMenu::item:selected{background:@ac2;color:@actx;}
QMenu::item:checked{color:@ac;font-weight:600;}
QMenu::icon{padding-left:8px;}
QMenu::separator{height:1px;background:@line;margin:4px 8px;}

QProgressBar{border:none;background:@line;border-radius:3px;min-height:6px;max-height:6px;text-align:center;}
QProgressBar::chunk{border-radius:3px;background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #5b60ee,stop:0.5 #8b5cf6,stop:1 #e0459a);}
)qss";

} // namespace

namespace Theme {

// Rules are weighed as in CSS: more property selectors win, and between equals the later rule
// wins, so moving a rule can change the look. A chip with btnSize "sm" is 28 pixels high, not 26,
// because the size rule stands below the chip rule. Heights and widths are those of the content,
// and borders come on top: a "sw" button is 22 + 2 * 3 = 28 pixels across, which its radius of 14
// turns into a circle. Colours written as plain numbers, such as the "pri" gradient, stay the same
// in light and dark.
QString styleSheet()
{
    // Read on every call, so the palette and the dark flag must both be set before. The order rule
    // below holds for the state colours too: with "@ok" ahead of "@okbg", the light set would turn
    // "@okbg" into "#17915abg", which is no colour. The pale backgrounds are mixed from the
    // palette, not stored in it: "@okbg" is 12 percent of the ok colour over the card colour, so
    // it follows both sets. The radio mark is a picture that the sheet cannot tint, hence one file
    // for each set.
    const Palette& p = P();
    // Longer keys go before the shorter keys they begin with ("@actx", "@ac2" and
    // "@acline" before "@ac", "@line2" before "@line").
    const std::pair<const char*, QString> keys[] = {
        {"@radio", dark() ? QStringLiteral(":/img/radio-d.svg") : QStringLiteral(":/img/radio-l.svg")},
        {"@okbg", css(mix(p.ok, p.card, 0.12))},
        {"@badbg", css(mix(p.bad, p.card, 0.1))},
        {"@warnbg", css(mix(p.warn, p.card, 0.18))},
        {"@acline", css(mix(p.ac, p.ac2, 0.25))},
        {"@actx", p.actx.name()},
        {"@ac2", p.ac2.name()},
        {"@ac", p.ac.name()},
        {"@bg", p.bg.name()},
        {"@card", p.card.name()},
        {"@tx", p.tx.name()},
        {"@sub", p.sub.name()},
        {"@line2", p.line2.name()},
        {"@line", p.line.name()},
        {"@ok", p.ok.name()},
        {"@bad", p.bad.name()},
        {"@warn", p.warn.name()},
    };
    // A fresh copy on each call: the template keeps its keys, so a switch between light and dark
    // starts from the unfilled text and not from one that already holds the other set's colours.
    QString s = QString::fromUtf8(kTemplate);
    // One pass over the whole text for each key, in table order. "@actx" is gone after the sixth
    // pass, so the eighth, for "@ac", finds only the keys that are exactly that. The values put in
    // are colour names or resource paths without an "@", so a later pass cannot hit them. A key
    // used in the template but absent from the table would stay in the text as it is, and Qt would
    // not read it as a colour.
    for (const auto& [key, value] : keys)
        s.replace(QLatin1String(key), value);
    // Nothing is kept here, and nothing on screen changes until the caller installs the text.
    // After a change of palette this must be called again, since the returned string holds fixed
    // colours and no link to the palette.
    return s;
}

} // namespace Theme
