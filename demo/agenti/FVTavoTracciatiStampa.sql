-- The delivery-note heading of the built-in printer.
INSERT INTO FVTavoTracciatiStampa (FlTipoStampante, FlTipoDocumento, Sezione, Definizione) VALUES (1, 0, 0, '[Intestazione]
Riga1=Ditta dimostrativa S.r.l.
Riga2=DDT n. {Numero} del {DataDocumento}');
