object Form1: TForm1
  Left = 348
  Top = 298
  BorderIcons = [biSystemMenu]
  BorderStyle = bsToolWindow
  Caption = 'SQL-DMO Install'
  ClientHeight = 1
  ClientWidth = 291
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Shell Dlg 2'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  TaskBarButton = True
  QorTranslatableProps.WideStrings = (
    'Caption')
  PixelsPerInch = 96
  TextHeight = 13
  object Timer1: TTimer
    Interval = 250
    OnTimer = Timer1Timer
  end
end
