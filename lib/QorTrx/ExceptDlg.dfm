object ExceptionDialog: TExceptionDialog
  Left = 310
  Top = 255
  ActiveControl = OkBtn
  AutoScroll = False
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  ClientHeight = 257
  ClientWidth = 432
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Shell Dlg 2'
  Font.Style = []
  KeyPreview = True
  OldCreateOrder = False
  Position = poScreenCenter
  ShowHint = True
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnKeyDown = FormKeyDown
  OnPaint = FormPaint
  OnResize = FormResize
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object OkBtn: TButton
    Left = 324
    Top = 61
    Width = 100
    Height = 25
    Anchors = [akTop, akRight]
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 0
  end
  object DetailsBtn: TButton
    Left = 8
    Top = 61
    Width = 100
    Height = 25
    Hint = 'Show or hide additional information|'
    Anchors = [akTop, akRight]
    Caption = '&Details'
    Enabled = True
    TabOrder = 1
    OnClick = DetailsBtnClick
  end
  object TextLabel: TMemo
    Left = 58
    Top = 20
    Width = 371
    Height = 27
    Hint = ''
    Anchors = [akLeft, akTop, akRight]
    BorderStyle = bsNone
    ParentColor = True
    ParentShowHint = False
    ReadOnly = True
    ShowHint = False
    TabOrder = 4
    WantReturns = False
  end
  object Bevel1: TBevel
    Left = 3
    Top = 94
    Width = 428
    Height = 0
    Anchors = [akLeft, akTop, akRight]
    Shape = bsTopLine
  end
  object DetailsMemo: TMemo
    Left = 7
    Top = 96
    Width = 420
    Height = 153
    Anchors = [akLeft, akTop, akRight, akBottom]
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Lucida Console'
    Font.Style = []
    ParentColor = True
    ParentFont = False
    ReadOnly = True
    ScrollBars = ssBoth
    TabOrder = 5
    WantReturns = False
    WordWrap = False
    OnDblClick = DetailsMemoDblClick
  end
end
