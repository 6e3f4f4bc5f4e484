object TrxBase: TTrxBase
  Caption = 'Base'
  QorTranslatableProps.WideStrings = (
    'Caption'
    'Timer1.Tag')
  object Timer1: TTimer
    Interval = 100
  end
end
