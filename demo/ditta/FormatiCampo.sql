-- Number formats: values and prices in euro, exchange rates, quantities.
INSERT INTO FormatiCampo (IdFormato, NumDecimali, FormatoEdit, FormatoDisplay) VALUES (2, 2, '', '#,##0.00');
INSERT INTO FormatiCampo (IdFormato, NumDecimali, FormatoEdit, FormatoDisplay) VALUES (3, 4, '', '#,##0.0000');
INSERT INTO FormatiCampo (IdFormato, NumDecimali, FormatoEdit, FormatoDisplay) VALUES (6, 6, '', '#,##0.000000');
INSERT INTO FormatiCampo (IdFormato, NumDecimali, FormatoEdit, FormatoDisplay) VALUES (7, 3, '', '#,##0.000');
